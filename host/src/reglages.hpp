// Settings of the maker, in one place.
#pragma once

namespace mirelo::reglages {

// Links that the link command may open: the messaging click-to-chat prefix and
// the maker's web site. Compared case-sensitively, prefix by prefix.
inline constexpr const char* prefixeWhatsApp = "https://wa.me/";
inline constexpr const char* prefixeSiteFabricant = "https://www.mirelo.app/";

}  // namespace mirelo::reglages
