// Values of the maker's choosing, kept in one place.
export const reglages = Object.freeze({
  // Default destination of WhatsApp messages (the maker's contact number).
  numeroContactWhatsApp: '+242 06 000 00 00',
  // Public click-to-chat address; the host only opens links that begin with it.
  baseLienWhatsApp: 'https://wa.me/',
});
