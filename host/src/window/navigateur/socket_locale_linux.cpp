// Linux: close-on-exec sockets (the browser we start inherits none), SO_REUSEADDR so
// that a restart right after a stop finds its port (it still refuses a listening socket).
#ifndef _WIN32

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "window/navigateur/socket_locale.hpp"

namespace mirelo::navigateur {

OuvertureEcoute ouvrirEcoute(std::uint16_t port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return {.erreur = std::generic_category().message(errno)};
  const int oui = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || listen(s, 64) != 0) {
    const int erreur = errno;
    close(s);
    return {.portPris = erreur == EADDRINUSE, .erreur = std::generic_category().message(erreur)};
  }
  return {.socket = s, .erreur = {}};
}

Socket accepter(Socket ecoute, int delaiS) {
  for (;;) {
    const int s = accept4(static_cast<int>(ecoute), nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return socketInvalide;
    }
    const timeval delai{delaiS, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
    return s;
  }
}

std::ptrdiff_t lire(Socket s, char* tampon, std::size_t n) {
  for (;;) {
    const ssize_t lu = recv(static_cast<int>(s), tampon, n, 0);
    if (lu < 0 && errno == EINTR) continue;
    return lu;
  }
}

bool ecrire(Socket s, std::string_view octets) {
  while (!octets.empty()) {
    const ssize_t n = send(static_cast<int>(s), octets.data(), octets.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void fermer(Socket s) {
  shutdown(static_cast<int>(s), SHUT_WR);
  // What the peer still sends is read and dropped for a moment: closing with unread
  // bytes would reset the connection and could lose the answer on its way.
  const timeval delai{1, 0};
  setsockopt(static_cast<int>(s), SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  char tampon[4096];
  for (int i = 0; i < 16 && recv(static_cast<int>(s), tampon, sizeof tampon, 0) > 0; ++i) {
  }
  close(static_cast<int>(s));
}

}  // namespace mirelo::navigateur

#endif
