// Test host: serves the embedded UI and the host command table over HTTP on
// 127.0.0.1 only, so that browser tests drive the real C++ commands.
// Usage: mirelo-hote-test --port N   (0 picks a free port; the address is printed)

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

#include "assets/actifs.hpp"
#include "echange_http.hpp"
#include "platform/sockets.hpp"

namespace {

using namespace mirelo::hote;

using namespace mirelo::plateforme;

void delaiSocket(SocketNatif s, int secondes) {
  fixerDelais(s, std::chrono::seconds(secondes), std::chrono::seconds(secondes));
}

// Appends what arrives to `tampon`; false on end of stream, error or timeout.
bool recevoir(SocketNatif s, std::string& tampon) {
  char bloc[16384];
  const long n = recevoirOctets(s, bloc, sizeof bloc);
  if (n <= 0) return false;
  tampon.append(bloc, static_cast<std::size_t>(n));
  return true;
}

void envoyer(SocketNatif s, const std::string& octets) {
  std::size_t envoye = 0;
  while (envoye < octets.size()) {
    const long n = envoyerOctets(s, octets.data() + envoye, octets.size() - envoye);
    if (n <= 0) return;
    envoye += static_cast<std::size_t>(n);
  }
}

// Reads one request and answers it; a broken or silent client just gets closed.
void traiterConnexion(Hote& hote, SocketNatif s) {
  delaiSocket(s, 30);  // browsers open spare connections that never send anything
  std::string tampon;
  std::size_t finEntete;
  while ((finEntete = tampon.find("\r\n\r\n")) == std::string::npos) {
    if (tampon.size() > tailleMaxEntete) return envoyer(s, serialiser(reponseErreur(431, "En-tête trop long"), true));
    if (!recevoir(s, tampon)) return;
  }
  const auto entete = lireEntete(std::string_view(tampon).substr(0, finEntete + 4));
  Reponse reponse;
  if (!entete) {
    reponse = reponseErreur(400, "Requête HTTP invalide");
  } else if (entete->transfertFragmente) {
    reponse = reponseErreur(411, "Content-Length attendu");
  } else if (entete->longueurCorps > tailleMaxCorps) {
    reponse = reponseErreur(413, "Corps de requête trop volumineux");
  } else {
    std::string corps = tampon.substr(finEntete + 4);
    corps.reserve(entete->longueurCorps);
    while (corps.size() < entete->longueurCorps)
      if (!recevoir(s, corps)) return;
    corps.resize(entete->longueurCorps);
    reponse = repondre(hote, *entete, corps);
  }
  envoyer(s, serialiser(reponse, !entete || entete->methode != "HEAD"));
}

void servirConnexion(Hote& hote, SocketNatif s) {
  try {
    traiterConnexion(hote, s);
  } catch (const std::exception& e) {
    envoyer(s, serialiser(reponseErreur(500, e.what()), true));
  }
  // Let the client read the answer before the socket goes: close our side, drain
  // what it may still send (an oversized body), then release.
  fermerEcriture(s);
  delaiSocket(s, 2);
  std::string ignore;
  for (std::size_t vide = 0; vide < tailleMaxCorps && recevoir(s, ignore); ignore.clear()) vide += ignore.size();
  fermerSocket(s);
}

int usage() {
  std::cerr << "usage: mirelo-hote-test --port N   (0 picks a free port)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--port") return usage();
  unsigned long port = 0;
  try {
    std::size_t lu = 0;
    port = std::stoul(argv[2], &lu);
    if (lu != std::strlen(argv[2]) || port > 65535) return usage();
  } catch (const std::exception&) {
    return usage();
  }
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif

  const SocketNatif ecoute = ouvrirSocketTcp();
  reserverPortExclusif(ecoute);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<std::uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from the network
  socklen_t taille = sizeof adresse;
  if (ecoute == socketInvalide || bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      listen(ecoute, 64) != 0 || getsockname(ecoute, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0) {
    std::cerr << "mirelo-hote-test: cannot listen on 127.0.0.1:" << port << ": " << texteErreurSocket(erreurSocket())
              << "\n";
    return 1;
  }

  static Hote hote;  // outlives the detached connection threads
  hote.ctx.actifs = mirelo::tableActifsEmbarquee();
  hote.port = ntohs(adresse.sin_port);
  std::cout << "mirelo-hote-test: http://127.0.0.1:" << ntohs(adresse.sin_port) << "/" << std::endl;

  for (;;) {
    const SocketNatif client = accepterConnexion(ecoute);
    if (client == socketInvalide) {
      if (erreurSocket() != EINTR) {
        std::cerr << "mirelo-hote-test: accept: " << texteErreurSocket(erreurSocket()) << "\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // e.g. out of descriptors: do not spin
      }
      continue;
    }
    try {
      std::thread(servirConnexion, std::ref(hote), client).detach();
    } catch (const std::system_error&) {
      fermerSocket(client);  // no thread to spare: drop this one connection
    }
  }
}
