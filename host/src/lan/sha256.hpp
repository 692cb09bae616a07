// SHA-256 (FIPS 180-4), used to keep session tokens only as digests.
#pragma once

#include <string>
#include <string_view>

namespace mirelo {

// The digest of the bytes as 64 lower-case hexadecimal characters.
std::string sha256Hex(std::string_view octets);

}  // namespace mirelo
