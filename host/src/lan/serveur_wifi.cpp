#include "lan/serveur_wifi.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "lan/api_wifi.hpp"
#include "lan/fichier_etat.hpp"
#include "platform/adresse_lan.hpp"
#include "platform/aleatoire.hpp"
#include "platform/dossiers.hpp"

namespace mirelo {

namespace {

using namespace std::chrono_literals;

constexpr auto ATTENTE_CONNEXION = 30ms;  // also how soon a cleared flag stops the listener
constexpr auto PAUSE_APRES_ERREUR = 60ms;
constexpr timeval DELAI_SOCKET{5, 0};     // read and write timeouts of a connection
constexpr unsigned NOMBRE_PORTS_ESSAYES = 10;

std::string texteErreur(int code) { return std::generic_category().message(code); }

// A listening socket on 0.0.0.0:port (0: chosen by the system), or -1 with the error's text.
int ouvrirEcoute(std::uint16_t port, std::string& erreur) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    erreur = texteErreur(errno);
    return -1;
  }
  const int oui = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || listen(s, SOMAXCONN) != 0) {
    erreur = texteErreur(errno);
    close(s);
    return -1;
  }
  return s;
}

void envoyerTout(int s, std::string_view octets, int drapeaux = 0) {
  while (!octets.empty()) {
    const ssize_t n = send(s, octets.data(), octets.size(), MSG_NOSIGNAL | drapeaux);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write failures are ignored
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A body left unread would make the close reset the connection, and the client
// would lose the answer: read and drop it for a short while.
void viderAvantFermeture(int s) {
  shutdown(s, SHUT_WR);
  constexpr timeval DELAI_VIDAGE{0, 200'000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &DELAI_VIDAGE, sizeof DELAI_VIDAGE);
  char tampon[16384];
  const auto fin = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < fin && recv(s, tampon, sizeof tampon, 0) > 0) {
  }
}

// One request, one answer, then close. Blocking (on Linux an accepted socket does
// not inherit O_NONBLOCK from the listener), with 5-second timeouts.
void servirConnexion(int s, std::shared_ptr<ContexteServeur> contexte) {
  try {
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &DELAI_SOCKET, sizeof DELAI_SOCKET);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &DELAI_SOCKET, sizeof DELAI_SOCKET);
    const auto requete = lireRequete(
        [s](char* tampon, std::size_t n) -> std::ptrdiff_t {
          ssize_t lus;
          do lus = recv(s, tampon, n, 0);
          while (lus < 0 && errno == EINTR);
          return lus;
        },
        tailleMaxCorpsApi);
    if (requete) {
      // HEAD gets the headers of GET and no body; MSG_MORE lets the headers and the body leave together.
      const ReponseHttp reponse = repondre(*requete, *contexte);
      const bool avecCorps = requete->methode != "HEAD" && !reponse.corps.empty();
      envoyerTout(s, enTeteReponse(reponse), avecCorps ? MSG_MORE : 0);
      if (avecCorps) envoyerTout(s, reponse.corps);
      if (requete->tropVolumineuse) viderAvantFermeture(s);
    }
  } catch (...) {
    // Nothing may leave the thread: the connection is closed without an answer.
  }
  close(s);
}

// Accepts until the flag is cleared or a newer start takes over, then closes the socket.
void ecouter(int s, std::shared_ptr<EcouteWifi> ecoute, std::uint64_t generation,
             std::shared_ptr<ContexteServeur> contexte) {
  const auto actif = [&] { return ecoute->enMarche.load() && ecoute->generation.load() == generation; };
  while (actif()) {
    // Waiting in poll rather than sleeping answers a new connection at once.
    pollfd attente{s, POLLIN, 0};
    const int pret = poll(&attente, 1, static_cast<int>(ATTENTE_CONNEXION.count()));
    if (pret < 0 && errno != EINTR) std::this_thread::sleep_for(PAUSE_APRES_ERREUR);
    if (pret <= 0) continue;
    const int client = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) std::this_thread::sleep_for(PAUSE_APRES_ERREUR);
      continue;
    }
    try {
      std::thread(servirConnexion, client, contexte).detach();
    } catch (const std::system_error&) {
      close(client);  // no thread to spare: this one connection is dropped, the server goes on
    }
  }
  close(s);
  ecoute->socketsOuverts.fetch_sub(1);
}

ServicesLan servicesLan(const EnvironnementWifi& env) {
  return {env.maintenantMs, env.nouveauJeton, [env](const EtatServeurWifi& etat) { sauverFichierEtat(env, etat); }};
}

std::string statutSousVerrou(RuntimeWifi& runtime, const EnvironnementWifi& env) {
  return texteJson(objetStatut(runtime.etat->etat, runtime.ecoute->enMarche.load(), env.maintenantMs()));
}

}  // namespace

EnvironnementWifi environnementWifiSysteme() {
  return {
      [] {
        const auto depuis1970 = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(depuis1970).count());
      },
      plateforme::jetonAleatoire,
      plateforme::sonderAdresseLan,
      plateforme::dossierDonneesApplication,
  };
}

void sauverFichierEtat(const EnvironnementWifi& env, const EtatServeurWifi& etat) {
  ecrireFichierEtat(cheminFichierEtat(env.dossierDonnees(), etat.identifiant_paquet), contenuFichierEtat(etat));
}

std::string statutServeurWifi(RuntimeWifi& runtime, const EnvironnementWifi& env) {
  std::lock_guard verrou(runtime.etat->verrou);
  return statutSousVerrou(runtime, env);
}

void arreterServeurWifi(RuntimeWifi& runtime) { runtime.ecoute->enMarche.store(false); }

ResultatDemarrage demarrerServeurWifi(RuntimeWifi& runtime, TableActifs actifs, const EnvironnementWifi& env,
                                      std::uint16_t port, std::string_view snapshotJson) {
  // Parsed before taking the lock: a large snapshot must not stall the server.
  auto snapshot = nlohmann::ordered_json::parse(snapshotJson, nullptr, false);
  if (!snapshot.is_discarded()) {
    std::lock_guard verrou(runtime.etat->verrou);
    EtatServeurWifi& etat = runtime.etat->etat;
    appliquerSnapshot(etat, std::move(snapshot));
    if (const auto contenu = lireFichierEtat(cheminFichierEtat(env.dossierDonnees(), etat.identifiant_paquet)))
      fusionnerFichierEtat(etat, *contenu, env.maintenantMs());
  }

  EcouteWifi& ecoute = *runtime.ecoute;
  if (ecoute.enMarche.load()) return {true, statutServeurWifi(runtime, env)};

  // A listener being stopped closes its socket within one poll; waiting for it
  // lets this start take the same port again.
  for (int i = 0; i < 100 && ecoute.socketsOuverts.load() > 0; ++i) std::this_thread::sleep_for(10ms);

  const unsigned premier = port == 0 ? PORT_WIFI_DEFAUT : port;
  const unsigned fin = std::min(premier + NOMBRE_PORTS_ESSAYES, 65535u);
  std::string erreur;
  int s = -1;
  for (unsigned p = premier; p < fin && s < 0; ++p) s = ouvrirEcoute(static_cast<std::uint16_t>(p), erreur);
  if (s < 0) s = ouvrirEcoute(0, erreur);
  if (s < 0) return {false, "Impossible d'ouvrir le port Wi-Fi local : " + erreur};

  sockaddr_in adresse{};
  socklen_t taille = sizeof adresse;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0) {
    const int code = errno;
    close(s);
    return {false, "Adresse locale indisponible : " + texteErreur(code)};
  }
  const int options = fcntl(s, F_GETFL);
  if (options < 0 || fcntl(s, F_SETFL, options | O_NONBLOCK) != 0) {
    const int code = errno;
    close(s);
    return {false, "Configuration socket impossible : " + texteErreur(code)};
  }
  const std::string ip = env.adresseLan();

  auto contexte = std::make_shared<ContexteServeur>(
      ContexteServeur{actifs, dossierDeveloppement(), runtime.etat, servicesLan(env), ntohs(adresse.sin_port)});
  const std::uint64_t generation = ecoute.generation.fetch_add(1) + 1;
  ecoute.socketsOuverts.fetch_add(1);
  ecoute.enMarche.store(true);
  try {
    std::thread(ecouter, s, runtime.ecoute, generation, std::move(contexte)).detach();
  } catch (const std::system_error& e) {
    ecoute.enMarche.store(false);
    ecoute.socketsOuverts.fetch_sub(1);
    close(s);
    return {false, "Impossible d'ouvrir le port Wi-Fi local : " + std::string(e.what())};
  }

  std::lock_guard verrou(runtime.etat->verrou);
  runtime.etat->etat.ip = ip;
  runtime.etat->etat.port = ntohs(adresse.sin_port);
  return {true, statutSousVerrou(runtime, env)};
}

}  // namespace mirelo
