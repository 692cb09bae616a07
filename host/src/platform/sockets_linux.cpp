// Linux: POSIX sockets.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/sockets.hpp"

namespace mirelo::plateforme {

// POSIX sockets need no library start-up, so this always succeeds.
bool demarrerSockets() { return true; }

// SOCK_CLOEXEC is set at creation, so a child spawned at the same moment by another thread cannot
// inherit the socket.
SocketNatif ouvrirSocketTcp() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void fermerSocket(SocketNatif s) { close(s); }

// Must be read right after the failing call, before anything else can change errno.
int erreurSocket() { return errno; }

std::string texteErreurSocket(int code) { return std::generic_category().message(code); }

// Linux refuses a bound port anyway; SO_REUSEADDR only lets a restart take it back from
// connections still in TIME_WAIT.
bool reserverPortExclusif(SocketNatif s) {
  const int oui = 1;
  return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui) == 0;
}

// Status flags are read and written back with only O_NONBLOCK changed; a failed F_GETFL returns
// false.
bool definirNonBloquant(SocketNatif s, bool nonBloquant) {
  const int options = fcntl(s, F_GETFL);
  return options >= 0 && fcntl(s, F_SETFL, nonBloquant ? options | O_NONBLOCK : options & ~O_NONBLOCK) == 0;
}

void fixerDelais(SocketNatif s, std::chrono::milliseconds reception, std::chrono::milliseconds envoi) {
  auto fixer = [s](int option, std::chrono::milliseconds delai) {
    // Zero or negative leaves that timeout as it was.
    if (delai.count() <= 0) return;
    // Milliseconds split into seconds and microseconds: 2500 ms gives tv_sec 2 and tv_usec 500000.
    const timeval tv{static_cast<time_t>(delai.count() / 1000), static_cast<suseconds_t>(delai.count() % 1000 * 1000)};
    setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv);
  };
  fixer(SO_RCVTIMEO, reception);
  fixer(SO_SNDTIMEO, envoi);
}

// On Linux an accepted socket does not take O_NONBLOCK from the listener, so it starts blocking;
// SOCK_CLOEXEC keeps it from child processes.
SocketNatif accepterConnexion(SocketNatif ecoute) { return accept4(ecoute, nullptr, nullptr, SOCK_CLOEXEC); }

long envoyerOctets(SocketNatif s, const char* octets, std::size_t taille) {
  // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
  return send(s, octets, taille, MSG_NOSIGNAL);
}

long recevoirOctets(SocketNatif s, char* octets, std::size_t taille) { return recv(s, octets, taille, 0); }

// Only the sending side is shut: the peer reads end of stream while this side can still receive.
void fermerEcriture(SocketNatif s) { shutdown(s, SHUT_WR); }

}  // namespace mirelo::plateforme

#endif
