// Values of the maker's choosing, kept in one place.
export const reglages = Object.freeze({
  // The maker's WhatsApp number, for contacting the maker only: shared texts go to a contact the user picks.
  numeroContactWhatsApp: '+242 06 000 00 00',
  // Public click-to-chat address; the host only opens links that begin with it.
  baseLienWhatsApp: 'https://wa.me/',
  // The maker's web site, shown in About; the host opens links under it (host/src/reglages.hpp).
  siteFabricant: 'https://www.mirelo.app/',
  // Printed on certificates and shown in About.
  sloganFabricant: 'Des outils simples pour réussir vos projets de vie',
  // The manager who issues training certificates: the name under the signature.
  nomManager: 'Éloi MABIALA',
});
