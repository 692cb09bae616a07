#include "client_boucle.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace mirelo::essai {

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

int connecter(std::uint16_t port, const char* source, long delaiEnvoiS) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (delaiEnvoiS > 0) {
    const timeval envoi{delaiEnvoiS, 0};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &envoi, sizeof envoi);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    close(s);
    return -1;
  }
  const timeval delai{15, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  return s;
}

bool envoyer(int s, std::string_view octets) {
  while (!octets.empty()) {
    const ssize_t n = send(s, octets.data(), octets.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string lireJusquaFin(int s) {
  std::string tout;
  char bloc[65536];
  for (ssize_t n; (n = recv(s, bloc, sizeof bloc, 0)) > 0;) tout.append(bloc, static_cast<std::size_t>(n));
  return tout;
}

ReponseLue echanger(std::uint16_t port, std::string_view requete, bool fermerEcriture, const char* source) {
  const int s = connecter(port, source);
  if (s < 0) return {};
  // The server answers only to its own names: a request without a Host header gets the one a browser sends.
  std::string octets(requete);
  if (const auto ligne = octets.find("\r\n"); ligne != std::string::npos && octets.find("\r\nHost:") == std::string::npos)
    octets.insert(ligne + 2, "Host: 127.0.0.1:" + std::to_string(port) + "\r\n");
  envoyer(s, octets);
  if (fermerEcriture) shutdown(s, SHUT_WR);
  auto r = analyser(lireJusquaFin(s));
  close(s);
  return r;
}

std::string requete(std::string_view methode, std::string_view cible, std::string_view corps,
                    std::string_view jeton) {
  std::string r = std::string(methode) + " " + std::string(cible) + " HTTP/1.1\r\n";
  if (!jeton.empty()) r += "Authorization: Bearer " + std::string(jeton) + "\r\n";
  if (!corps.empty()) r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n";
  return r + "\r\n" + std::string(corps);
}

}  // namespace mirelo::essai
