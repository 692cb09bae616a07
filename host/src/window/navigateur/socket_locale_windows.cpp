// Windows (Winsock), each difference for a reason: SO_EXCLUSIVEADDRUSE, since
// SO_REUSEADDR there would let us take a port another program listens on; timeouts in
// milliseconds (a timeval reads back as a few ms); no MSG_NOSIGNAL (no SIGPIPE there).
#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>

#include <system_error>

#include "window/navigateur/socket_locale.hpp"

namespace mirelo::navigateur {

namespace {

std::string texteErreur(int code) { return std::system_category().message(code); }

// Once per process; never undone, the process ends with the sockets.
bool demarrerWinsock() {
  static const bool pret = [] {
    WSADATA donnees;
    return WSAStartup(MAKEWORD(2, 2), &donnees) == 0;
  }();
  return pret;
}

}  // namespace

OuvertureEcoute ouvrirEcoute(std::uint16_t port) {
  if (!demarrerWinsock()) return {.erreur = texteErreur(WSAGetLastError())};
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return {.erreur = texteErreur(WSAGetLastError())};
  const BOOL oui = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&oui), sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || listen(s, 64) != 0) {
    const int erreur = WSAGetLastError();
    closesocket(s);
    return {.portPris = erreur == WSAEADDRINUSE || erreur == WSAEACCES, .erreur = texteErreur(erreur)};
  }
  return {.socket = static_cast<Socket>(s), .erreur = {}};
}

Socket accepter(Socket ecoute, int delaiS) {
  for (;;) {
    const SOCKET s = accept(static_cast<SOCKET>(ecoute), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      if (WSAGetLastError() == WSAECONNRESET) continue;
      return socketInvalide;
    }
    const DWORD delai = static_cast<DWORD>(delaiS) * 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&delai), sizeof delai);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&delai), sizeof delai);
    return static_cast<Socket>(s);
  }
}

std::ptrdiff_t lire(Socket s, char* tampon, std::size_t n) {
  const int taille = n > 1 << 30 ? 1 << 30 : static_cast<int>(n);
  return recv(static_cast<SOCKET>(s), tampon, taille, 0);
}

bool ecrire(Socket s, std::string_view octets) {
  while (!octets.empty()) {
    const int taille = octets.size() > 1 << 30 ? 1 << 30 : static_cast<int>(octets.size());
    const int n = send(static_cast<SOCKET>(s), octets.data(), taille, 0);
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void fermer(Socket s) {
  shutdown(static_cast<SOCKET>(s), SD_SEND);
  // What the peer still sends is read and dropped for a moment: closing with unread
  // bytes would reset the connection and could lose the answer on its way.
  const DWORD delai = 1000;
  setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&delai), sizeof delai);
  char tampon[4096];
  for (int i = 0; i < 16 && recv(static_cast<SOCKET>(s), tampon, sizeof tampon, 0) > 0; ++i) {
  }
  closesocket(static_cast<SOCKET>(s));
}

}  // namespace mirelo::navigateur

#endif
