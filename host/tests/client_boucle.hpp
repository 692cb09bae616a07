// A plain HTTP client over loopback for the live-server tests and the LAN
// benchmark: one request per connection, read until the server closes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "systeme_essai.hpp"

namespace mirelo::essai {

struct ReponseLue {
  int code = 0;  // 0: closed without an answer
  std::string entetes;
  std::string corps;
  std::string brut;
};

// A connected socket to 127.0.0.1:port (15 s read timeout), or aucunSocket. Another loopback
// source address, such as 127.0.0.2, counts as another peer for the server. A send timeout
// in seconds, when not 0, also bounds the connect itself.
Socket connecter(std::uint16_t port, const char* source = "127.0.0.1", long delaiEnvoiS = 0);
bool envoyer(Socket s, std::string_view octets);
std::string lireJusquaFin(Socket s);
ReponseLue analyser(std::string brut);

std::string requete(std::string_view methode, std::string_view cible, std::string_view corps = "",
                    std::string_view jeton = "");

// Sends the request (with "Host: 127.0.0.1:port" when it names no host) from the source
// address, optionally closes the write side, reads until the server closes.
ReponseLue echanger(std::uint16_t port, std::string_view requete, bool fermerEcriture = false,
                    const char* source = "127.0.0.1");

}  // namespace mirelo::essai
