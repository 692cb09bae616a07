/*
 * Turns 32 bytes from the system's random source into a 64-character lower-case hex token.
 */
#include "platform/aleatoire.hpp"

#include <array>
#include <stdexcept>

namespace mirelo::plateforme {

std::string jetonAleatoire() {
  std::array<unsigned char, 32> octets{};
  if (const auto erreur = remplirAleatoire(octets))
    throw std::runtime_error("source aléatoire indisponible : " + *erreur);
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string jeton;
  jeton.reserve(2 * octets.size());
  for (const unsigned char o : octets) {
    // High half first: byte 0xA7 gives "a7".
    jeton += chiffres[o >> 4];
    jeton += chiffres[o & 0x0f];
  }
  return jeton;
}

}  // namespace mirelo::plateforme
