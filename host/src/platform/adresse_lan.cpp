/*
 * Filters local addresses found by the probes and writes them as dotted decimal text.
 */
#include "platform/adresse_lan.hpp"

namespace mirelo::plateforme {

bool adresseLanAcceptee(const std::array<std::uint8_t, 4>& ip) {
  if (ip[0] == 127) return false;
  if (ip == std::array<std::uint8_t, 4>{0, 0, 0, 0}) return false;
  return !(ip[0] == 169 && ip[1] == 254);
}

std::string texteIpv4(const std::array<std::uint8_t, 4>& ip) {
  // The bytes promote to int, so each prints as a number, such as "192".
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
         std::to_string(ip[3]);
}

}  // namespace mirelo::plateforme
