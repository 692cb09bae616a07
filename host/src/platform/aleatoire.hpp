// Cryptographically strong random bytes from the operating system.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace mirelo::plateforme {

// Fills `octets` from the system's random source: nullopt on success, else the
// system's error text.
std::optional<std::string> remplirAleatoire(std::span<unsigned char> octets);

// 32 random bytes as 64 lower-case hexadecimal characters (a session token).
// Throws std::runtime_error when the source fails: a secret never falls back to
// a weaker generator.
std::string jetonAleatoire();

}  // namespace mirelo::plateforme
