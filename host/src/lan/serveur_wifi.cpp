#include "lan/serveur_wifi.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "lan/api_wifi.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/outils_wifi.hpp"
#include "platform/adresse_lan.hpp"
#include "platform/aleatoire.hpp"
#include "platform/dossiers.hpp"
#include "platform/sockets.hpp"

namespace mirelo {

namespace {

using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;

constexpr auto ATTENTE_CONNEXION = 30ms;  // how soon a cleared flag stops the listener
constexpr auto PAUSE_APRES_ERREUR = 60ms;
// A peer that trickles its request in keeps a connection only this long, and no read waits longer than
// DELAI_LECTURE. An answer has DELAI_REQUETE, and one more second for each 32 KiB.
constexpr auto DELAI_LECTURE = 5s;
constexpr auto DELAI_ENTETES = 10s;
constexpr auto DELAI_REQUETE = 30s;
// The rest of a refused body is read and dropped this long, each read waiting at most DELAI_VIDAGE_LECTURE.
constexpr auto DELAI_VIDAGE = 2s;
constexpr auto DELAI_VIDAGE_LECTURE = 200ms;
// One peer address holds at most this many connections; a new one past it is closed at once.
constexpr std::size_t MAX_CONNEXIONS_PAR_ADRESSE = 16;
// In all, within the process's descriptor limit less what the owner's files need.
constexpr std::size_t MAX_CONNEXIONS = 1024;
constexpr unsigned long RESERVE_DESCRIPTEURS = 64;
// Threads that answer complete requests (they may wait for the state lock); the sockets are the loop's.
constexpr unsigned NOMBRE_TRAVAILLEURS = 8;
constexpr unsigned NOMBRE_PORTS_ESSAYES = 10;
constexpr std::size_t TAILLE_BLOC_LECTURE = 65536;

using plateforme::SocketNatif;
using plateforme::socketInvalide;

// A listening socket on 0.0.0.0:port (0: chosen by the system), or socketInvalide with the error's text.
SocketNatif ouvrirEcoute(std::uint16_t port, std::string& erreur) {
  const SocketNatif s = plateforme::ouvrirSocketTcp();
  if (s == socketInvalide) {
    erreur = plateforme::texteErreurSocket(plateforme::erreurSocket());
    return socketInvalide;
  }
  plateforme::reserverPortExclusif(s);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || listen(s, SOMAXCONN) != 0) {
    erreur = plateforme::texteErreurSocket(plateforme::erreurSocket());
    plateforme::fermerSocket(s);
    return socketInvalide;
  }
  return s;
}

// How many connections are kept in all: MAX_CONNEXIONS, or fewer when the descriptor limit
// less the owner's reserve is lower. A soft limit too low for them is first raised towards the hard one.
std::size_t plafondConnexions() {
#ifdef _WIN32
  return MAX_CONNEXIONS;  // sockets are handles there, with no per-process descriptor limit
#else
  rlimit limite{};
  if (getrlimit(RLIMIT_NOFILE, &limite) != 0) return MAX_CONNEXIONS;
  const rlim_t voulu = MAX_CONNEXIONS + 2 * RESERVE_DESCRIPTEURS;
  if (limite.rlim_cur != RLIM_INFINITY && limite.rlim_cur < voulu) {
    rlimit plus = limite;
    plus.rlim_cur = limite.rlim_max == RLIM_INFINITY ? voulu : std::min(limite.rlim_max, voulu);
    if (setrlimit(RLIMIT_NOFILE, &plus) == 0) limite = plus;
  }
  if (limite.rlim_cur == RLIM_INFINITY) return MAX_CONNEXIONS;
  if (limite.rlim_cur <= RESERVE_DESCRIPTEURS + 1) return 1;
  return static_cast<std::size_t>(std::min<rlim_t>(MAX_CONNEXIONS, limite.rlim_cur - RESERVE_DESCRIPTEURS - 1));
#endif
}

class Serveur;

// One accepted connection: one request, one answer. Everything here runs on the loop's thread,
// except an API request's answer, which a worker computes while the connection waits for it.
class Connexion : public std::enable_shared_from_this<Connexion> {
 public:
  Connexion(Serveur& serveur, asio::ip::tcp::socket socket, std::uint32_t adresse);
  void commencer();
  void fermer();

  const std::uint32_t adresse;
  // Its place among its address's connections without a complete request, oldest first.
  bool inactive = false;
  std::list<Connexion*>::iterator place;

 private:
  enum class Phase { lecture, verification, traitement, ecriture, vidage };

  Horloge::time_point limite() const;
  void surveiller();
  void attendreLecture();
  void lire();
  void avancer(LecteurRequete::Etape etape);
  void fixerLimite();
  void traiter();
  void ecrire(std::optional<ReponseHttp> reponse);
  void vider();

  Serveur& serveur_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer delai_;
  Phase phase_ = Phase::lecture;
  bool fermee_ = false;
  LecteurRequete lecteur_;
  Horloge::time_point debut_, derniereLecture_, limiteEcriture_, debutVidage_;
  ReponseHttp reponse_;
  std::string enTete_;
};

// The listening socket, the connections and the workers of one start.
class Serveur {
 public:
  Serveur(std::shared_ptr<EcouteWifi> ecoute, std::uint64_t generation, std::shared_ptr<ContexteServeur> contexte)
      : contexte(std::move(contexte)), ecoute_(std::move(ecoute)), generation_(generation) {}

  // Serves until the flag is cleared and the requests already taken are answered.
  void executer(SocketNatif s) {
    asio::error_code erreur;
    accepteur_.assign(asio::ip::tcp::v4(), s, erreur);
    if (erreur) {
      plateforme::fermerSocket(s);
      ecoute_->socketsOuverts.fetch_sub(1);
      return;
    }
    accepter();
    sonder();
    for (;;) {
      try {
        io.run();
        break;
      } catch (...) {
        // A handler that failed (only an allocation can) loses its connection; the loop goes on.
      }
    }
    travailleurs.join();
  }

  // Gives the connection's place back.
  void liberer(Connexion& connexion) {
    plusInactive(connexion);
    --total_;
    const auto it = adresses_.find(connexion.adresse);
    if (--it->second.nombre == 0 && it->second.refusees == 0) adresses_.erase(it);
  }

  // The connection has its request: it can no longer be closed to make room.
  void plusInactive(Connexion& connexion) {
    if (!connexion.inactive) return;
    adresses_[connexion.adresse].inactives.erase(connexion.place);
    connexion.inactive = false;
  }

  asio::io_context io{1};
  asio::thread_pool travailleurs{NOMBRE_TRAVAILLEURS};
  std::shared_ptr<ContexteServeur> contexte;
  std::vector<char> bloc = std::vector<char>(TAILLE_BLOC_LECTURE);  // every read lands here first

 private:
  struct ParAdresse {
    std::size_t nombre = 0;
    std::list<Connexion*> inactives;  // without a complete request, oldest first
    std::size_t refusees = 0;         // since the last report to the owner
  };

  bool actif() const { return ecoute_->enMarche.load() && ecoute_->generation.load() == generation_; }

  void accepter() {
    accepteur_.async_accept([this](const asio::error_code& erreur, asio::ip::tcp::socket socket) {
      if (!accepteur_.is_open()) return;
      if (!erreur) {
        admettre(std::move(socket));
        return accepter();
      }
      // Out of descriptors or another passing failure: a short pause, then accept again.
      pause_.expires_after(PAUSE_APRES_ERREUR);
      pause_.async_wait([this](const asio::error_code&) {
        if (accepteur_.is_open()) accepter();
      });
    });
  }

  void admettre(asio::ip::tcp::socket socket) {
    asio::error_code erreur;
    const auto pair = socket.remote_endpoint(erreur);
    if (erreur || !pair.address().is_v4()) return;
    const std::uint32_t adresse = pair.address().to_v4().to_uint();
    if (adresses_[adresse].nombre >= MAX_CONNEXIONS_PAR_ADRESSE || (total_ >= plafond_ && !evincer())) {
      ++adresses_[adresse].refusees;
      return;  // the socket closes as it goes
    }
    auto connexion = std::make_shared<Connexion>(*this, std::move(socket), adresse);
    auto& place = adresses_[adresse];
    ++place.nombre;
    ++total_;
    place.inactives.push_back(connexion.get());
    connexion->place = std::prev(place.inactives.end());
    connexion->inactive = true;
    connexion->commencer();
  }

  // At the total, room for one more: the oldest connection without a complete request of the
  // address that holds the most goes. False when every connection is being answered.
  bool evincer() {
    std::pair<const std::uint32_t, ParAdresse>* choisie = nullptr;
    for (auto& entree : adresses_)
      if (!entree.second.inactives.empty() && (!choisie || entree.second.nombre > choisie->second.nombre))
        choisie = &entree;
    if (choisie == nullptr) return false;
    ++choisie->second.refusees;
    choisie->second.inactives.front()->fermer();
    return true;
  }

  // Watches the flag; once a minute tells the owner which addresses had connections refused.
  void sonder() {
    sonde_.expires_after(ATTENTE_CONNEXION);
    sonde_.async_wait([this](const asio::error_code&) {
      if (!actif()) return arreter();
      if (Horloge::now() - dernierBilan_ >= 1min) rapporterRefus();
      sonder();
    });
  }

  void rapporterRefus() {
    dernierBilan_ = Horloge::now();
    for (auto it = adresses_.begin(); it != adresses_.end();) {
      auto& place = it->second;
      if (place.refusees > 0) {
        const std::string nombre = std::to_string(place.refusees);
        contexte->etat->journal.noter(
            {contexte->services.maintenantMs(), "saturation", asio::ip::address_v4(it->first).to_string(), "",
             place.refusees == 1 ? "1 connexion refusée en une minute (trop de connexions ouvertes)."
                                 : nombre + " connexions refusées en une minute (trop de connexions ouvertes)."});
        place.refusees = 0;
      }
      it = place.nombre == 0 ? adresses_.erase(it) : std::next(it);
    }
  }

  // The port is given back at once; connections without a complete request are closed, the others answered.
  void arreter() {
    asio::error_code erreur;
    accepteur_.close(erreur);
    pause_.cancel();
    std::vector<Connexion*> inactives;
    for (auto& [adresse, place] : adresses_) inactives.insert(inactives.end(), place.inactives.begin(), place.inactives.end());
    for (Connexion* connexion : inactives) connexion->fermer();
    rapporterRefus();
    // Last: a start or a caller waiting for the socket to be closed then finds the refusals noted.
    ecoute_->socketsOuverts.fetch_sub(1);
  }

  std::shared_ptr<EcouteWifi> ecoute_;
  const std::uint64_t generation_;
  asio::ip::tcp::acceptor accepteur_{io};
  asio::steady_timer sonde_{io}, pause_{io};
  const std::size_t plafond_ = plafondConnexions();
  std::size_t total_ = 0;
  std::unordered_map<std::uint32_t, ParAdresse> adresses_;
  Horloge::time_point dernierBilan_ = Horloge::now();
};

Connexion::Connexion(Serveur& serveur, asio::ip::tcp::socket socket, std::uint32_t adresse)
    : adresse(adresse),
      serveur_(serveur),
      socket_(std::move(socket)),
      delai_(serveur.io),
      debut_(Horloge::now()),
      derniereLecture_(debut_) {}

void Connexion::commencer() {
  asio::error_code erreur;
  socket_.non_blocking(true, erreur);
  surveiller();
  lire();  // the request often came with the connection: no wait for the first bytes
}

// When the connection is closed if nothing happens first; the workers' time is not the peer's.
Horloge::time_point Connexion::limite() const {
  switch (phase_) {
    case Phase::lecture:
      return std::min(debut_ + (lecteur_.entetesLus() ? DELAI_REQUETE : DELAI_ENTETES),
                      derniereLecture_ + DELAI_LECTURE);
    case Phase::ecriture: return limiteEcriture_;
    case Phase::vidage: return std::min(debutVidage_ + DELAI_VIDAGE, derniereLecture_ + DELAI_VIDAGE_LECTURE);
    case Phase::verification:
    case Phase::traitement: break;
  }
  return Horloge::now() + 24h;
}

// One wait at a time: a phase whose limit comes sooner cancels it, and the wait starts again from the new limit.
void Connexion::surveiller() {
  delai_.expires_at(limite());
  delai_.async_wait([soi = shared_from_this()](const asio::error_code&) {
    if (soi->fermee_) return;
    if (Horloge::now() >= soi->limite()) return soi->fermer();
    soi->surveiller();
  });
}

void Connexion::attendreLecture() {
  socket_.async_wait(asio::ip::tcp::socket::wait_read, [soi = shared_from_this()](const asio::error_code& erreur) {
    if (soi->fermee_) return;
    if (erreur) return soi->fermer();
    soi->lire();
  });
}

void Connexion::lire() {
  asio::error_code erreur;
  const std::size_t lus = socket_.read_some(asio::buffer(serveur_.bloc), erreur);
  if (erreur == asio::error::would_block || erreur == asio::error::try_again) return attendreLecture();
  derniereLecture_ = Horloge::now();
  if (erreur && erreur != asio::error::eof) return fermer();
  if (phase_ == Phase::vidage) return erreur ? fermer() : attendreLecture();
  avancer(erreur ? lecteur_.terminer() : lecteur_.ajouter(std::string_view(serveur_.bloc.data(), lus)));
}

void Connexion::avancer(LecteurRequete::Etape etape) {
  switch (etape) {
    case LecteurRequete::Etape::encore: return attendreLecture();
    case LecteurRequete::Etape::fermer: return fermer();
    case LecteurRequete::Etape::limite: return fixerLimite();
    case LecteurRequete::Etape::complete: return traiter();
  }
}

// Past what anyone may send, a body is taken only with a session: its token is checked by a
// worker, under the state lock, before a byte of the body is read.
void Connexion::fixerLimite() {
  const RequeteHttp& requete = lecteur_.requete();
  const std::uint64_t avecSession = tailleMaxCorpsApi(requete.chemin);
  const std::uint64_t sansSession = std::min(avecSession, TAILLE_MAX_CORPS_SANS_SESSION);
  if (!requete.jeton || lecteur_.longueurAnnoncee() <= sansSession)
    return avancer(lecteur_.limiter(sansSession));
  if (avecSession <= sansSession) return avancer(lecteur_.limiter(avecSession));
  phase_ = Phase::verification;
  delai_.cancel();
  asio::post(serveur_.travailleurs, [soi = shared_from_this(), jeton = requete.jeton, avecSession, sansSession,
                                     garde = asio::make_work_guard(serveur_.io)] {
    bool ouverte = false;
    try {
      EtatPartage& partage = *soi->serveur_.contexte->etat;
      const std::uint64_t maintenant = soi->serveur_.contexte->services.maintenantMs();
      std::lock_guard verrou(partage.verrou);
      ouverte = wifi::sessionOuverte(partage.etat, jeton, maintenant);
    } catch (...) {
      // Judged without a session.
    }
    asio::post(soi->serveur_.io, [soi, limite = ouverte ? avecSession : sansSession] {
      if (soi->fermee_) return;
      soi->phase_ = Phase::lecture;
      soi->derniereLecture_ = Horloge::now();
      soi->delai_.cancel();
      soi->avancer(soi->lecteur_.limiter(limite));
    });
  });
}

void Connexion::traiter() {
  phase_ = Phase::traitement;
  serveur_.plusInactive(*this);
  delai_.cancel();
  RequeteHttp& requete = lecteur_.requete();
  requete.adressePair = asio::ip::address_v4(adresse).to_string();
  // Files from memory and refusals cost less than handing them to a worker and back.
  if (!demandeEtat(requete)) {
    std::optional<ReponseHttp> reponse;
    try {
      reponse = repondreOuMettreEnFile(requete, *serveur_.contexte, nullptr);  // nothing of it is queued
    } catch (...) {
      // Closed without an answer.
    }
    return ecrire(std::move(reponse));
  }
  // The answer comes back to the loop from the worker, or from whichever thread writes the
  // state file for an operation; the guard keeps the loop running until it is back.
  auto retour = [soi = shared_from_this(), garde = asio::make_work_guard(serveur_.io)](std::optional<ReponseHttp> r) {
    asio::post(soi->serveur_.io, [soi, r = std::move(r)]() mutable { soi->ecrire(std::move(r)); });
  };
  asio::post(serveur_.travailleurs, [soi = shared_from_this(), retour]() {
    std::optional<ReponseHttp> reponse;
    try {
      reponse = repondreOuMettreEnFile(soi->lecteur_.requete(), *soi->serveur_.contexte,
                                       [retour](ReponseHttp r) { retour(std::move(r)); });
      if (!reponse) return;  // an operation: answered once its group is on disk
    } catch (...) {
      // Closed without an answer.
    }
    retour(std::move(reponse));
  });
}

// Headers and body leave in one gathered write; the body is sent from where it is kept.
void Connexion::ecrire(std::optional<ReponseHttp> reponse) {
  if (fermee_ || phase_ != Phase::traitement) return;  // one answer per request
  if (!reponse) return fermer();
  reponse_ = std::move(*reponse);
  const std::size_t taille = tailleCorps(reponse_);
  const bool avecCorps = lecteur_.requete().methode != "HEAD" && taille > 0;  // HEAD: the headers of GET
  enTete_ = enTeteReponse(reponse_);
  std::vector<asio::const_buffer> morceaux{asio::buffer(enTete_)};
  if (avecCorps) {
    morceaux.push_back(asio::buffer(reponse_.corps));
    for (const auto& morceau : reponse_.suite) morceaux.push_back(asio::buffer(morceau.vue.data(), morceau.vue.size()));
  }
  // 30 s, and one more second for each 32 KiB: a peer that reads a byte now and then cannot keep it for ever.
  limiteEcriture_ = Horloge::now() + DELAI_REQUETE + std::chrono::seconds(avecCorps ? taille / (32 * 1024) : 0);
  phase_ = Phase::ecriture;
  delai_.cancel();
  asio::async_write(socket_, morceaux, [soi = shared_from_this()](const asio::error_code& erreur, std::size_t) {
    if (soi->fermee_) return;
    const RequeteHttp& requete = soi->lecteur_.requete();
    if (!erreur && (requete.tropVolumineuse || requete.refusCadrage != 0)) return soi->vider();
    soi->fermer();
  });
}

// A body left unread would make the close reset the connection, and the client would lose
// the answer: it is read and dropped for a short while.
void Connexion::vider() {
  asio::error_code erreur;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, erreur);
  phase_ = Phase::vidage;
  debutVidage_ = derniereLecture_ = Horloge::now();
  delai_.cancel();
  attendreLecture();
}

// Its place is given back before the peer sees the close: a client that connects again at
// once is not turned away as if the connection still counted.
void Connexion::fermer() {
  if (fermee_) return;
  fermee_ = true;
  serveur_.liberer(*this);
  asio::error_code erreur;
  socket_.close(erreur);
  delai_.cancel();
}

void ecouter(SocketNatif s, std::shared_ptr<EcouteWifi> ecoute, std::uint64_t generation,
             std::shared_ptr<ContexteServeur> contexte) {
  try {
    Serveur(ecoute, generation, std::move(contexte)).executer(s);
  } catch (const std::system_error&) {
    // No worker thread could be made: nothing listens.
    plateforme::fermerSocket(s);
    ecoute->enMarche.store(false);
    ecoute->socketsOuverts.fetch_sub(1);
  }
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

void arreterServeurWifi(RuntimeWifi& runtime) {
  runtime.ecoute->enMarche.store(false);
  // The listener closes its socket within one poll of the flag: the stop answers once the
  // port is given back, so whatever the owner does next finds it free.
  for (int i = 0; i < 2000 && runtime.ecoute->socketsOuverts.load() > 0; ++i) std::this_thread::sleep_for(1ms);
}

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
  SocketNatif s = socketInvalide;
  for (unsigned p = premier; p < fin && s == socketInvalide; ++p)
    s = ouvrirEcoute(static_cast<std::uint16_t>(p), erreur);
  if (s == socketInvalide) s = ouvrirEcoute(0, erreur);
  if (s == socketInvalide) return {false, "Impossible d'ouvrir le port Wi-Fi local : " + erreur};

  sockaddr_in adresse{};
  socklen_t taille = sizeof adresse;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0) {
    const int code = plateforme::erreurSocket();
    plateforme::fermerSocket(s);
    return {false, "Adresse locale indisponible : " + plateforme::texteErreurSocket(code)};
  }
  if (!plateforme::definirNonBloquant(s, true)) {
    const int code = plateforme::erreurSocket();
    plateforme::fermerSocket(s);
    return {false, "Configuration socket impossible : " + plateforme::texteErreurSocket(code)};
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
    plateforme::fermerSocket(s);
    return {false, "Impossible d'ouvrir le port Wi-Fi local : " + std::string(e.what())};
  }

  std::lock_guard verrou(runtime.etat->verrou);
  runtime.etat->etat.ip = ip;
  runtime.etat->etat.port = ntohs(adresse.sin_port);
  return {true, statutSousVerrou(runtime, env)};
}

}  // namespace mirelo
