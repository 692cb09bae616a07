// Plain TCP sockets for the LAN server's listener, the test host and the test clients:
// what differs between POSIX sockets and Winsock is kept here.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstddef>
#include <string>

namespace mirelo::plateforme {

#ifdef _WIN32
using SocketNatif = SOCKET;
inline const SocketNatif socketInvalide = INVALID_SOCKET;
#else
using SocketNatif = int;
inline constexpr SocketNatif socketInvalide = -1;
#endif

// Starts the system's socket library where it needs it (once per process); false when it cannot.
bool demarrerSockets();

// A TCP socket (IPv4) not inherited by child processes, or socketInvalide.
SocketNatif ouvrirSocketTcp();
void fermerSocket(SocketNatif s);

// The last socket call's error code, and its text in UTF-8.
int erreurSocket();
std::string texteErreurSocket(int code);

// A listener whose port no other socket may share, so that a port in use is refused
// at bind and the next one is tried.
bool reserverPortExclusif(SocketNatif s);

bool definirNonBloquant(SocketNatif s, bool nonBloquant);

// Receive and send timeouts; zero leaves one unchanged.
void fixerDelais(SocketNatif s, std::chrono::milliseconds reception, std::chrono::milliseconds envoi);

// An accepted connection in blocking mode, not inherited by child processes, or socketInvalide.
SocketNatif accepterConnexion(SocketNatif ecoute);

// send() that never raises a signal when the peer is gone; bytes sent or -1.
long envoyerOctets(SocketNatif s, const char* octets, std::size_t taille);
long recevoirOctets(SocketNatif s, char* octets, std::size_t taille);

void fermerEcriture(SocketNatif s);

}  // namespace mirelo::plateforme
