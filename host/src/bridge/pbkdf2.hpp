// PBKDF2-HMAC-SHA-256 for the page's PIN and password checks: the web view's own
// derivation takes about 1.4 times as long as libcrypto's SHA-256 driven from here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "bridge/commandes.hpp"

namespace mirelo {

inline constexpr std::uint64_t iterationsPbkdf2Max = 10'000'000;
inline constexpr std::size_t longueurSecretMax = 65'536;  // bytes of UTF-8
inline constexpr std::size_t longueurSelMax = 1'024;      // bytes, twice as many hex digits

// The 32-byte derived key (RFC 8018, one block). `iterations` >= 1.
std::array<unsigned char, 32> pbkdf2HmacSha256(std::string_view secret, std::string_view sel,
                                               std::uint32_t iterations);

// The command: the secret's bytes as given, the salt in hex (either case); the key as
// 64 lower-case hex digits, or a French error. The key's padded block and hash states
// are wiped after use; the caller owns (and may wipe) the secret itself.
ResultatCommande pbkdf2Sha256Commande(std::string_view secret, std::string_view selHex, std::uint64_t iterations);

}  // namespace mirelo
