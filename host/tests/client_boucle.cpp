#include "client_boucle.hpp"

#include <string>

namespace mirelo::essai {

// If the reply does not start with "HTTP/1.1 " or has no blank line, only brut is set; otherwise
// "HTTP/1.1 404 Not Found" gives code 404. The headers keep the last line's CRLF, and the body is
// everything after the blank line, whatever Content-Length says.
ReponseLue analyser(std::string brut) {
  ReponseLue r;
  r.brut = std::move(brut);
  const auto fin = r.brut.find("\r\n\r\n");
  if (!r.brut.starts_with("HTTP/1.1 ") || fin == std::string::npos) return r;
  r.code = std::stoi(r.brut.substr(9, 3));
  r.entetes = r.brut.substr(0, fin + 2);
  r.corps = r.brut.substr(fin + 4);
  return r;
}

Socket connecter(std::uint16_t port, const char* source, long delaiEnvoiS) {
  const Socket s = plateforme::ouvrirSocketTcp();
  if (s == aucunSocket) return aucunSocket;
  // An optional send timeout is set before connecting.
  if (delaiEnvoiS > 0) plateforme::fixerDelais(s, {}, std::chrono::seconds(delaiEnvoiS));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to the source address lets a test choose which loopback address the server sees; on
  // failure the socket is closed.
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    fermer(s);
    return aucunSocket;
  }
  // The 15 s receive timeout keeps lireJusquaFin from waiting forever on a server that does not
  // close.
  plateforme::fixerDelais(s, std::chrono::seconds(15), {});
  return s;
}

// Partial sends are resumed from the unsent rest; a zero or negative count gives false.
bool envoyer(Socket s, std::string_view octets) {
  while (!octets.empty()) {
    const long n = plateforme::envoyerOctets(s, octets.data(), octets.size());
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string lireJusquaFin(Socket s) {
  std::string tout;
  char bloc[65536];
  // Stops on close, error or timeout, keeping what was read.
  for (long n; (n = plateforme::recevoirOctets(s, bloc, sizeof bloc)) > 0;) tout.append(bloc, static_cast<std::size_t>(n));
  return tout;
}

ReponseLue echanger(std::uint16_t port, std::string_view requete, bool fermerEcriture, const char* source) {
  const Socket s = connecter(port, source);
  // Without a connection an empty ReponseLue is returned.
  if (s == aucunSocket) return {};
  // The server answers only to its own names: a request without a Host header gets the one a browser sends.
  std::string octets(requete);
  if (const auto ligne = octets.find("\r\n"); ligne != std::string::npos && octets.find("\r\nHost:") == std::string::npos)
    octets.insert(ligne + 2, "Host: 127.0.0.1:" + std::to_string(port) + "\r\n");
  envoyer(s, octets);
  // Closing the write side tells the server the request is over.
  if (fermerEcriture) plateforme::fermerEcriture(s);
  auto r = analyser(lireJusquaFin(s));
  fermer(s);
  return r;
}

std::string requete(std::string_view methode, std::string_view cible, std::string_view corps,
                    std::string_view jeton) {
  std::string r = std::string(methode) + " " + std::string(cible) + " HTTP/1.1\r\n";
  if (!jeton.empty()) r += "Authorization: Bearer " + std::string(jeton) + "\r\n";
  // Content-Length counts the body's bytes, e.g. "{}" gives 2; without a body neither header is
  // sent.
  if (!corps.empty()) r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n";
  return r + "\r\n" + std::string(corps);
}

}  // namespace mirelo::essai
