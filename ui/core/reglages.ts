// Values of the maker's choosing, kept in one place.
export const reglages = Object.freeze({
  // The maker's WhatsApp number, for contacting the maker only: shared texts go to a contact the user picks.
  numeroContactWhatsApp: '+242 06 000 00 00',
  // Public click-to-chat address; the host only opens links that begin with it.
  baseLienWhatsApp: 'https://wa.me/',
});
