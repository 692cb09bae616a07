// Linux: the probe over POSIX UDP sockets.
#ifndef _WIN32

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/adresse_lan.hpp"

namespace mirelo::plateforme {

namespace {

// The local address the system picks to reach `sonde`, when it picks one.
std::optional<std::array<std::uint8_t, 4>> adresseLocaleVers(const AdresseSonde& sonde) {
  // SOCK_CLOEXEC keeps the socket out of any child process started later.
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::nullopt;
  std::optional<std::array<std::uint8_t, 4>> resultat;
  sockaddr_in locale{};
  locale.sin_family = AF_INET;
  // Zeroed port with INADDR_ANY lets the system pick both the local port and, at connect, the
  // local address.
  locale.sin_addr.s_addr = htonl(INADDR_ANY);
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(sonde.port);
  std::memcpy(&distante.sin_addr.s_addr, sonde.ip.data(), 4);
  // `locale` is reused as the output of getsockname, with its full size.
  socklen_t taille = sizeof locale;
  if (bind(s, reinterpret_cast<sockaddr*>(&locale), sizeof locale) == 0 &&
      connect(s, reinterpret_cast<sockaddr*>(&distante), sizeof distante) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&locale), &taille) == 0 && locale.sin_family == AF_INET) {
    std::array<std::uint8_t, 4> ip{};
    std::memcpy(ip.data(), &locale.sin_addr.s_addr, 4);
    resultat = ip;
  }
  // Closed on every path once the socket exists, whether or not an address was found.
  close(s);
  return resultat;
}

}  // namespace

std::string sonderAdresseLan() {
  for (const auto& sonde : adressesSondeLan) {
    const auto ip = adresseLocaleVers(sonde);
    if (ip && adresseLanAcceptee(*ip)) return texteIpv4(*ip);
  }
  // No probe gave an accepted address: loopback is shown instead.
  return std::string(adresseBouclage);
}

}  // namespace mirelo::plateforme

#endif
