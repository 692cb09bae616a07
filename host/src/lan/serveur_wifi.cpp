#include "lan/serveur_wifi.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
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
constexpr timeval DELAI_SOCKET{5, 0};     // timeout of each write of a connection; reads wait as long
// A peer that trickles its request in keeps a connection only this long.
constexpr auto DELAI_ENTETES = 10s;
constexpr auto DELAI_REQUETE = 30s;
// Beyond these, a new connection is closed at once: one peer cannot take the others' place.
constexpr std::size_t MAX_CONNEXIONS = 64;
constexpr std::size_t MAX_CONNEXIONS_PAR_ADRESSE = 16;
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

// An answer has 30 s, and one more second for each 32 KiB: a peer that reads a byte now
// and then cannot hold its thread for ever.
std::chrono::steady_clock::time_point limiteEnvoi(std::size_t octets) {
  return std::chrono::steady_clock::now() + DELAI_REQUETE + std::chrono::seconds(octets / (32 * 1024));
}

void envoyerTout(int s, std::string_view octets, std::chrono::steady_clock::time_point limite, int drapeaux = 0) {
  while (!octets.empty() && std::chrono::steady_clock::now() < limite) {
    const ssize_t n = send(s, octets.data(), octets.size(), MSG_NOSIGNAL | drapeaux);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write failures are ignored
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The peer's IPv4 address in dotted form, "" when the socket cannot say.
std::string adresseDuPair(int s) {
  sockaddr_in pair{};
  socklen_t taille = sizeof pair;
  char texte[INET_ADDRSTRLEN] = {};
  if (getpeername(s, reinterpret_cast<sockaddr*>(&pair), &taille) != 0 ||
      inet_ntop(AF_INET, &pair.sin_addr, texte, sizeof texte) == nullptr)
    return "";
  return texte;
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

// Reads of one request: each waits at most 5 s, and all of them end within
// DELAI_ENTETES until the blank line after the headers, DELAI_REQUETE in all.
class LectureAvecDelais {
 public:
  explicit LectureAvecDelais(int s) : s_(s), debut_(std::chrono::steady_clock::now()) {}

  std::ptrdiff_t operator()(char* tampon, std::size_t n) {
    const auto limite = debut_ + (entetesLues_ ? DELAI_REQUETE : DELAI_ENTETES);
    const auto reste = std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    if (reste.count() <= 0) return -1;
    pollfd attente{s_, POLLIN, 0};
    int pret;
    const auto delai = std::chrono::seconds(DELAI_SOCKET.tv_sec);
    do pret = poll(&attente, 1, static_cast<int>(std::min<std::chrono::milliseconds>(reste, delai).count()));
    while (pret < 0 && errno == EINTR);
    if (pret <= 0) return -1;
    ssize_t lus;
    do lus = recv(s_, tampon, n, 0);
    while (lus < 0 && errno == EINTR);
    if (lus > 0 && !entetesLues_) {
      fin_.append(tampon, static_cast<std::size_t>(lus));
      entetesLues_ = fin_.find("\r\n\r\n") != std::string::npos;
      fin_.erase(0, fin_.size() > 3 ? fin_.size() - 3 : 0);
    }
    return lus;
  }

 private:
  int s_;
  std::chrono::steady_clock::time_point debut_;
  bool entetesLues_ = false;
  std::string fin_;  // the last bytes read, to find the end of the headers across reads
};

// One request, one answer; the caller closes the socket. Blocking (on Linux an accepted socket does
// not inherit O_NONBLOCK from the listener), with 5-second write timeouts.
void servirConnexion(int s, ContexteServeur& contexte) {
  try {
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &DELAI_SOCKET, sizeof DELAI_SOCKET);
    auto requete = lireRequete(LectureAvecDelais(s), tailleMaxCorpsApi);
    if (requete) {
      requete->adressePair = adresseDuPair(s);
      // HEAD gets the headers of GET and no body; MSG_MORE lets the headers and the body leave together.
      const ReponseHttp reponse = repondre(*requete, contexte);
      const std::size_t taille = tailleCorps(reponse);
      const bool avecCorps = requete->methode != "HEAD" && taille > 0;
      const auto limite = limiteEnvoi(avecCorps ? taille : 0);
      envoyerTout(s, enTeteReponse(reponse), limite, avecCorps ? MSG_MORE : 0);
      if (avecCorps) {
        envoyerTout(s, reponse.corps, limite, reponse.suite.empty() ? 0 : MSG_MORE);
        for (std::size_t i = 0; i < reponse.suite.size(); ++i)
          envoyerTout(s, reponse.suite[i].vue, limite, i + 1 < reponse.suite.size() ? MSG_MORE : 0);
      }
      if (requete->tropVolumineuse) viderAvantFermeture(s);
    }
  } catch (...) {
    // Nothing may leave the thread: the connection is closed without an answer.
  }
}

// The connections of one listener, counted by peer address, and the threads that
// serve them: a thread that is done waits for the next connection, and there are
// never more threads than connections.
struct Connexions {
  std::mutex verrou;
  std::condition_variable signal;
  std::deque<std::pair<int, in_addr_t>> enAttente;
  std::unordered_map<in_addr_t, std::size_t> parAdresse;
  std::size_t total = 0;  // waiting or being served
  std::size_t fils = 0;    // threads started, never more than MAX_CONNEXIONS
  std::size_t filsLibres = 0;
  bool fin = false;

  // Counts the connection in, or false when a limit is reached.
  bool admettre(in_addr_t adresse) {
    auto& n = parAdresse[adresse];
    if (total >= MAX_CONNEXIONS || n >= MAX_CONNEXIONS_PAR_ADRESSE) {
      if (n == 0) parAdresse.erase(adresse);
      return false;
    }
    ++n;
    ++total;
    return true;
  }
  void liberer(in_addr_t adresse) {
    --total;
    if (--parAdresse[adresse] == 0) parAdresse.erase(adresse);
  }
};

void servirConnexions(std::shared_ptr<Connexions> connexions, std::shared_ptr<ContexteServeur> contexte) {
  std::unique_lock verrou(connexions->verrou);
  for (;;) {
    ++connexions->filsLibres;
    connexions->signal.wait(verrou, [&] { return connexions->fin || !connexions->enAttente.empty(); });
    --connexions->filsLibres;
    if (connexions->enAttente.empty()) return;
    const auto [client, adresse] = connexions->enAttente.front();
    connexions->enAttente.pop_front();
    verrou.unlock();
    servirConnexion(client, *contexte);
    // Its place is given back before the peer sees the close: a client that connects again
    // at once is not turned away as if the connection still counted.
    verrou.lock();
    connexions->liberer(adresse);
    verrou.unlock();
    close(client);
    verrou.lock();
  }
}

// A worker's stack: a request needs a few dozen KiB (bodies are at most 64 levels deep and
// the owner's data is written out on the command thread), and the default 8 MiB stacks
// cost page faults and cache misses on every new thread.
constexpr std::size_t PILE_FIL_CONNEXIONS = 256 * 1024;

struct ArgumentsFil {
  std::shared_ptr<Connexions> connexions;
  std::shared_ptr<ContexteServeur> contexte;
};

// Starts a detached worker with a small stack; false when the system has no thread to spare.
bool lancerFilConnexions(const std::shared_ptr<Connexions>& connexions,
                         const std::shared_ptr<ContexteServeur>& contexte) {
  pthread_attr_t attributs;
  if (pthread_attr_init(&attributs) != 0) return false;
  pthread_attr_setstacksize(&attributs, PILE_FIL_CONNEXIONS);
  pthread_attr_setdetachstate(&attributs, PTHREAD_CREATE_DETACHED);
  auto* arguments = new ArgumentsFil{connexions, contexte};
  pthread_t fil;
  const int code = pthread_create(
      &fil, &attributs,
      [](void* brut) -> void* {
        std::unique_ptr<ArgumentsFil> a(static_cast<ArgumentsFil*>(brut));
        servirConnexions(std::move(a->connexions), std::move(a->contexte));
        return nullptr;
      },
      arguments);
  pthread_attr_destroy(&attributs);
  if (code != 0) delete arguments;
  return code == 0;
}

// Hands an admitted connection to a waiting thread, or to a new one.
void confier(const std::shared_ptr<Connexions>& connexions, const std::shared_ptr<ContexteServeur>& contexte,
             int client, in_addr_t adresse) {
  std::lock_guard verrou(connexions->verrou);
  if (!connexions->admettre(adresse)) {
    close(client);
    return;
  }
  connexions->enAttente.emplace_back(client, adresse);
  // A thread just done with its connection is not free yet but soon will be: at the cap, the
  // connection waits for it (at most 64 are admitted, so one of the 64 threads is bound to come).
  if (connexions->filsLibres < connexions->enAttente.size() && connexions->fils < MAX_CONNEXIONS) {
    if (lancerFilConnexions(connexions, contexte)) {
      ++connexions->fils;
    } else if (connexions->total == connexions->enAttente.size()) {
      // No thread to spare: a running one takes it when done, or it is dropped when none runs.
      connexions->enAttente.pop_back();
      connexions->liberer(adresse);
      close(client);
      return;
    }
  }
  connexions->signal.notify_one();
}

// Accepts until the flag is cleared or a newer start takes over, then closes the socket.
void ecouter(int s, std::shared_ptr<EcouteWifi> ecoute, std::uint64_t generation,
             std::shared_ptr<ContexteServeur> contexte) {
  const auto connexions = std::make_shared<Connexions>();
  const auto actif = [&] { return ecoute->enMarche.load() && ecoute->generation.load() == generation; };
  while (actif()) {
    // Waiting in poll rather than sleeping answers a new connection at once.
    pollfd attente{s, POLLIN, 0};
    const int pret = poll(&attente, 1, static_cast<int>(ATTENTE_CONNEXION.count()));
    if (pret < 0 && errno != EINTR) std::this_thread::sleep_for(PAUSE_APRES_ERREUR);
    if (pret <= 0) continue;
    sockaddr_in pair{};
    socklen_t taille = sizeof pair;
    const int client = accept4(s, reinterpret_cast<sockaddr*>(&pair), &taille, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) std::this_thread::sleep_for(PAUSE_APRES_ERREUR);
      continue;
    }
    confier(connexions, contexte, client, pair.sin_addr.s_addr);
  }
  close(s);
  {
    std::lock_guard verrou(connexions->verrou);
    connexions->fin = true;  // threads end once the connections already taken are served
  }
  connexions->signal.notify_all();
  ecoute->socketsOuverts.fetch_sub(1);
}

ServicesLan servicesLan(const EnvironnementWifi& env) {
  return {env.maintenantMs, env.nouveauJeton,
          [env](const EtatServeurWifi& etat) { return sauverFichierEtat(env, etat); }};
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

bool sauverFichierEtat(const EnvironnementWifi& env, const EtatServeurWifi& etat) {
  return ecrireFichierEtat(cheminFichierEtat(env.dossierDonnees(), etat.identifiant_paquet), contenuFichierEtat(etat));
}

std::string statutServeurWifi(RuntimeWifi& runtime, const EnvironnementWifi& env) {
  std::lock_guard verrou(runtime.etat->verrou);
  return statutSousVerrou(runtime, env);
}

void arreterServeurWifi(RuntimeWifi& runtime) { runtime.ecoute->enMarche.store(false); }

ResultatDemarrage demarrerServeurWifi(RuntimeWifi& runtime, TableActifs actifs, const EnvironnementWifi& env,
                                      std::uint16_t port, std::string_view snapshotJson) {
  // Read before taking the lock: a large snapshot must not stall the server.
  std::optional<SnapshotPousse> snapshot;
  try {
    snapshot = lireSnapshotPousse(std::string(snapshotJson));
  } catch (const std::exception&) {
    // A snapshot that is no JSON is left out; the start goes on.
  }
  if (snapshot) {
    TablesWifi anciennes;  // freed after the lock is let go
    std::lock_guard verrou(runtime.etat->verrou);
    EtatServeurWifi& etat = runtime.etat->etat;
    anciennes = appliquerSnapshotPousse(etat, std::move(*snapshot));
    const auto contenu = lireFichierEtat(cheminFichierEtat(env.dossierDonnees(), etat.identifiant_paquet));
    fusionnerFichierEtat(etat, contenu.value_or(""), env.maintenantMs());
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
