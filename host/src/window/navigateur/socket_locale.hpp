// The few socket operations the browser window's local server needs, per OS: a
// listener on 127.0.0.1 only (never reachable from the network), blocking accept,
// reads and writes with timeouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirelo::navigateur {

using Socket = std::intptr_t;
inline constexpr Socket socketInvalide = -1;

struct OuvertureEcoute {
  Socket socket = socketInvalide;
  bool portPris = false;  // another program listens there already
  std::string erreur;     // the system's text when not open
};

// Listens on 127.0.0.1:port, refusing to share the port with any other socket.
OuvertureEcoute ouvrirEcoute(std::uint16_t port);

// The next connection, with reads and writes that give up after `delaiS` seconds of
// silence; socketInvalide on failure.
Socket accepter(Socket ecoute, int delaiS);

// One read into the buffer: the count, 0 at the end of the stream, negative on failure or timeout.
std::ptrdiff_t lire(Socket s, char* tampon, std::size_t n);

// Sends everything; false when the peer has gone.
bool ecrire(Socket s, std::string_view octets);

// Ends our side of the stream (the peer reads what was sent), then closes.
void fermer(Socket s);

}  // namespace mirelo::navigateur
