// Windows: Winsock.
#ifdef _WIN32

#include <algorithm>
#include <limits>

#include "platform/erreur_systeme.hpp"
#include "platform/sockets.hpp"

namespace mirelo::plateforme {

namespace {

int bornerInt(std::size_t taille) {
  return static_cast<int>(std::min<std::size_t>(taille, std::numeric_limits<int>::max()));
}

}  // namespace

// Winsock must be started before its first call; it stays up for the process.
bool demarrerSockets() {
  static const bool demarre = [] {
    WSADATA donnees;
    return WSAStartup(MAKEWORD(2, 2), &donnees) == 0;
  }();
  return demarre;
}

SocketNatif ouvrirSocketTcp() {
  if (!demarrerSockets()) return INVALID_SOCKET;
  // WSA_FLAG_NO_HANDLE_INHERIT: the counterpart of SOCK_CLOEXEC.
  return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

void fermerSocket(SocketNatif s) { closesocket(s); }

int erreurSocket() { return WSAGetLastError(); }

std::string texteErreurSocket(int code) { return texteErreurSysteme(static_cast<unsigned long>(code)); }

// SO_REUSEADDR would let a second listener bind a port already in use (and steal its
// connections); SO_EXCLUSIVEADDRUSE refuses it, so "port taken, try the next" works.
bool reserverPortExclusif(SocketNatif s) {
  const BOOL oui = TRUE;
  return setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&oui), sizeof oui) == 0;
}

bool definirNonBloquant(SocketNatif s, bool nonBloquant) {
  u_long mode = nonBloquant ? 1 : 0;
  return ioctlsocket(s, FIONBIO, &mode) == 0;
}

// Winsock reads these options as a DWORD of milliseconds: a timeval{5, 0} would mean 5 ms.
void fixerDelais(SocketNatif s, std::chrono::milliseconds reception, std::chrono::milliseconds envoi) {
  auto fixer = [s](int option, std::chrono::milliseconds delai) {
    if (delai.count() <= 0) return;
    const DWORD ms = static_cast<DWORD>(delai.count());
    setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms);
  };
  fixer(SO_RCVTIMEO, reception);
  fixer(SO_SNDTIMEO, envoi);
}

// An accepted socket inherits the listener's non-blocking mode on Windows (not on Linux):
// it is set back to blocking. There is no accept4; the listener's no-inherit flag carries over.
SocketNatif accepterConnexion(SocketNatif ecoute) {
  const SocketNatif s = accept(ecoute, nullptr, nullptr);
  if (s != INVALID_SOCKET) definirNonBloquant(s, false);
  return s;
}

// Windows raises no signal for a closed peer: no MSG_NOSIGNAL (nor MSG_MORE) there.
long envoyerOctets(SocketNatif s, const char* octets, std::size_t taille) {
  return send(s, octets, bornerInt(taille), 0);
}

long recevoirOctets(SocketNatif s, char* octets, std::size_t taille) { return recv(s, octets, bornerInt(taille), 0); }

void fermerEcriture(SocketNatif s) { shutdown(s, SD_SEND); }

}  // namespace mirelo::plateforme

#endif
