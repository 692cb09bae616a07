// Base64 as the page sends it: standard alphabet, white space ignored, padding
// optional.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

// Drops ASCII white space anywhere, stops at the first "=", drops leftover bits.
// nullopt on any character outside the standard alphabet.
std::optional<std::string> decoderBase64(std::string_view texte);

}  // namespace mirelo
