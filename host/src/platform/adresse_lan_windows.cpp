// Windows: the probe over Winsock UDP sockets.
#ifdef _WIN32

#include <cstring>
#include <optional>

#include "platform/adresse_lan.hpp"
#include "platform/sockets.hpp"

namespace mirelo::plateforme {

namespace {

// The local address the system picks to reach `sonde`, when it picks one.
std::optional<std::array<std::uint8_t, 4>> adresseLocaleVers(const AdresseSonde& sonde) {
  // Winsock must be started before any socket call; when it cannot start, this probe gives
  // nothing.
  if (!demarrerSockets()) return std::nullopt;
  // WSA_FLAG_NO_HANDLE_INHERIT keeps the socket out of any child process.
  const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return std::nullopt;
  std::optional<std::array<std::uint8_t, 4>> resultat;
  sockaddr_in distante{};
  distante.sin_family = AF_INET;
  distante.sin_port = htons(sonde.port);
  std::memcpy(&distante.sin_addr.s_addr, sonde.ip.data(), 4);
  sockaddr_in locale{};
  int taille = sizeof locale;
  // No bind here: connect on an unbound UDP socket binds it implicitly, letting the system choose
  // the local address.
  if (connect(s, reinterpret_cast<sockaddr*>(&distante), sizeof distante) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&locale), &taille) == 0 && locale.sin_family == AF_INET) {
    std::array<std::uint8_t, 4> ip{};
    std::memcpy(ip.data(), &locale.sin_addr.s_addr, 4);
    resultat = ip;
  }
  // Closed on every path once the socket exists.
  closesocket(s);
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
