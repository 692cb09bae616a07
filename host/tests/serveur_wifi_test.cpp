// The LAN server over real sockets on 127.0.0.1 (it listens on 0.0.0.0; the
// address probe is replaced so that nothing leaves this machine), its state
// file, its platform pieces and the six host commands.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge/commandes.hpp"
#include "client_boucle.hpp"
#include "compte_essai.hpp"
#include "lan/fichier_etat.hpp"
#include "lan/serveur_wifi.hpp"
#include "platform/adresse_lan.hpp"
#include "platform/aleatoire.hpp"
#include "systeme_essai.hpp"

namespace mirelo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using namespace essai;
using Horloge = std::chrono::steady_clock;

constexpr std::string_view MARQUEUR = "<meta name=\"mirelo-wifi-host\" content=\"1\" />";

std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The state file as another program reads it. On Windows it cannot be opened for the moment it
// is being replaced: such a reader tries again.
std::string lireEtat(const fs::path& chemin) {
  for (int essai = 0; essai < 100; ++essai) {
    std::ifstream f(chemin, std::ios::binary);
    if (f) return {std::istreambuf_iterator<char>(f), {}};
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {};
}

// ---- platform pieces and the state file, without sockets

TEST(ServeurAdresseLan, RegleAcceptation) {
  const struct {
    std::array<std::uint8_t, 4> ip;
    bool acceptee;
  } cas[] = {
      {{127, 0, 0, 1}, false},  {{127, 1, 2, 3}, false},  {{0, 0, 0, 0}, false},      {{169, 254, 10, 20}, false},
      {{192, 168, 1, 20}, true}, {{10, 0, 0, 5}, true},   {{169, 253, 1, 1}, true},   {{172, 16, 4, 2}, true},
  };
  for (const auto& c : cas) EXPECT_EQ(plateforme::adresseLanAcceptee(c.ip), c.acceptee) << plateforme::texteIpv4(c.ip);
  EXPECT_EQ(plateforme::texteIpv4({192, 168, 1, 20}), "192.168.1.20");
  EXPECT_EQ(plateforme::texteIpv4(plateforme::adressesSondeLan.front().ip), "192.168.1.1");
  EXPECT_EQ(plateforme::texteIpv4(plateforme::adressesSondeLan.back().ip), "8.8.8.8");
}

TEST(ServeurAleatoire, JetonsDe256BitsEnHexadecimal) {
  const std::string a = plateforme::jetonAleatoire();
  const std::string b = plateforme::jetonAleatoire();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

class ServeurFichierEtat : public ::testing::Test {
 protected:
  void SetUp() override {
    racine_ = fs::temp_directory_path() / ("mirelo-etat-" + std::to_string(std::random_device{}()));
  }
  void TearDown() override { fs::remove_all(racine_); }
  fs::path racine_;
};

TEST_F(ServeurFichierEtat, CheminNettoye) {
  EXPECT_EQ(cheminFichierEtat(racine_, "com.mirelo.app"), racine_ / "MIRELO" / "com.mirelo.app" / "wifi_state.json");
  EXPECT_EQ(cheminFichierEtat(racine_, "../../etc"), racine_ / "MIRELO" / "com.mirelo.app" / "wifi_state.json");
  EXPECT_EQ(cheminFichierEtat(racine_, "a/b\\c"), racine_ / "MIRELO" / "a_b_c" / "wifi_state.json");
}

TEST_F(ServeurFichierEtat, RemplaceToutLeFichierEtTaitSesEchecs) {
  const fs::path chemin = cheminFichierEtat(racine_, "com.mirelo.app");
  EXPECT_EQ(lireFichierEtat(chemin), std::nullopt);
  ecrireFichierEtat(chemin, std::string(1000, 'x'));  // parents created
  ecrireFichierEtat(chemin, "{\"revision\":3}");
  EXPECT_EQ(lireFichierEtat(chemin), "{\"revision\":3}");
  EXPECT_EQ(std::distance(fs::directory_iterator(chemin.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file left beside it";

  // A file where the folder should be: nothing written, nothing thrown.
  fs::create_directories(racine_ / "bloque");
  std::ofstream(racine_ / "bloque" / "MIRELO") << "fichier";
  const fs::path impossible = cheminFichierEtat(racine_ / "bloque", "com.mirelo.app");
  ecrireFichierEtat(impossible, "{}");
  EXPECT_EQ(lireFichierEtat(impossible), std::nullopt);
}

// ---- a live server

// A listening socket held by the test on 0.0.0.0:port (0: any), aucunSocket when taken.
Socket occuper(std::uint16_t port) {
  const Socket s = plateforme::ouvrirSocketTcp();
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || listen(s, 4) != 0) {
    fermer(s);
    return aucunSocket;
  }
  return s;
}

std::uint16_t portDe(Socket s) {
  sockaddr_in adresse{};
  socklen_t taille = sizeof adresse;
  getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &taille);
  return ntohs(adresse.sin_port);
}

// A port the system just handed out and took back: away from 47820 so that
// tests running in parallel do not meet there.
std::uint16_t portEphemere() {
  const Socket s = occuper(0);
  const std::uint16_t port = portDe(s);
  fermer(s);
  return port;
}

const std::string LOGIN =
    json{{"identifiant", "awa"}, {"pin_hash_hex", PIN}, {"mot_de_passe_hash_hex", MDP}, {"device_label", "Test"}}
        .dump();

class ServeurWifi : public ::testing::Test {
 protected:
  void SetUp() override {
    racine_ = fs::temp_directory_path() / ("mirelo-serveur-" + std::to_string(std::random_device{}()));
    const char* ancienne = std::getenv("LOCALAPPDATA");
    ancienneLocal_ = ancienne ? std::optional<std::string>(ancienne) : std::nullopt;
    definirVariable("LOCALAPPDATA", (racine_ / "local").string());
  }

  void TearDown() override {
    for (auto& ctx : contextes_) arreterEtAttendre(*ctx);
    definirVariable("LOCALAPPDATA", ancienneLocal_);
    fs::remove_all(racine_);
  }

  // A fresh process-wide state, as after a restart of the application.
  ContexteCommandes& nouveauContexte() {
    auto ctx = std::make_unique<ContexteCommandes>();
    ctx->actifs = tableActifsEmbarquee();
    ctx->environnementWifi.adresseLan = [] { return std::string("127.0.0.1"); };
    contextes_.push_back(std::move(ctx));
    return *contextes_.back();
  }

  static json statutDe(const ResultatCommande& r) {
    EXPECT_TRUE(r.ok) << r.erreur;
    return r.ok ? json::parse(r.valeur.get<std::string>()) : json();
  }

  static json demarrer(ContexteCommandes& ctx, std::uint16_t port, const std::string& snapshot = "{}") {
    return statutDe(invoquer("demarrer_serveur_wifi", {{"port", port}, {"snapshotJson", snapshot}}, ctx));
  }

  // Clears the flag and waits for the listening socket to be closed.
  static void arreterEtAttendre(ContexteCommandes& ctx) {
    const auto debut = Horloge::now();
    invoquer("arreter_serveur_wifi", {}, ctx);
    while (ctx.runtime.ecoute->socketsOuverts.load() > 0 && Horloge::now() - debut < 5s)
      std::this_thread::sleep_for(1ms);
  }

  static std::string connexion(std::uint16_t port) {
    const auto r = echanger(port, requete("POST", "/api/wifi/login", LOGIN));
    EXPECT_EQ(r.code, 200) << r.brut;
    return r.code == 200 ? json::parse(r.corps).value("token", "") : "";
  }

  fs::path racine_;
  std::optional<std::string> ancienneLocal_;
  std::vector<std::unique_ptr<ContexteCommandes>> contextes_;
};

TEST_F(ServeurWifi, PortParDefautPuisPortDuSysteme) {
  auto& ctx = nouveauContexte();
  const Socket sonde = occuper(PORT_WIFI_DEFAUT);
  if (sonde == aucunSocket) GTEST_SKIP() << "port 47820 held by another program";
  fermer(sonde);

  json statut = demarrer(ctx, 0);
  if (statut["port"] != PORT_WIFI_DEFAUT) {
    const Socket autre = occuper(PORT_WIFI_DEFAUT);
    if (autre == aucunSocket) GTEST_SKIP() << "port 47820 taken by another program meanwhile";
    fermer(autre);
  }
  EXPECT_EQ(statut["port"], PORT_WIFI_DEFAUT);
  EXPECT_EQ(statut["actif"], true);
  EXPECT_EQ(statut["ip"], "127.0.0.1");
  EXPECT_EQ(statut["url_base"], "http://127.0.0.1:47820");
  arreterEtAttendre(ctx);

  // 47820 to 47829 all taken: the system picks the port.
  std::vector<Socket> occupes;
  for (std::uint16_t p = PORT_WIFI_DEFAUT; p < PORT_WIFI_DEFAUT + 10; ++p) occupes.push_back(occuper(p));
  const bool tousPris = std::find(occupes.begin(), occupes.end(), aucunSocket) == occupes.end();
  if (tousPris) {
    statut = demarrer(ctx, 0);
    const auto port = statut["port"].get<std::uint16_t>();
    EXPECT_TRUE(port < PORT_WIFI_DEFAUT || port >= PORT_WIFI_DEFAUT + 10) << port;
    EXPECT_EQ(statut["url_base"], "http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(echanger(port, requete("GET", "/api/wifi/info")).code, 200);
  }
  for (const Socket s : occupes)
    if (s != aucunSocket) fermer(s);
  if (!tousPris) GTEST_SKIP() << "one of 47820-47829 held by another program";
}

// A port another program listens on is left to it (Windows would let a listener with
// SO_REUSEADDR take it over): the next one is used.
TEST_F(ServeurWifi, PortPrisParUnAutreLaisseEtSuivantUtilise) {
  auto& ctx = nouveauContexte();
  const Socket autre = occuper(0);
  const std::uint16_t pris = portDe(autre);
  const auto port = demarrer(ctx, pris)["port"].get<std::uint16_t>();
  EXPECT_NE(port, pris);
  EXPECT_EQ(echanger(port, requete("GET", "/api/wifi/info")).code, 200);
  fermer(autre);
}

TEST_F(ServeurWifi, DemarrerDeuxFoisArreterRedemarrer) {
  auto& ctx = nouveauContexte();
  const json premier = demarrer(ctx, portEphemere());
  const auto port = premier["port"].get<std::uint16_t>();
  // A snapshot push raises the revision; without one the second answer is the first.
  EXPECT_EQ(demarrer(ctx, portEphemere(), ""), premier);
  EXPECT_EQ(ctx.runtime.ecoute->socketsOuverts.load(), 1);
  EXPECT_EQ(statutDe(invoquer("etat_serveur_wifi", {}, ctx)), premier);

  // The stop answers once the port is given back.
  invoquer("arreter_serveur_wifi", {}, ctx);
  EXPECT_EQ(ctx.runtime.ecoute->socketsOuverts.load(), 0);
  EXPECT_EQ(connecter(port), aucunSocket) << "nothing listens any more";
  const json arrete = statutDe(invoquer("etat_serveur_wifi", {}, ctx));
  EXPECT_EQ(arrete["actif"], false);
  EXPECT_EQ(arrete["url_base"], "");

  // Stopped and started again at once: the same port, one listener.
  invoquer("arreter_serveur_wifi", {}, ctx);
  const json relance = demarrer(ctx, port);
  EXPECT_EQ(relance["port"], port);
  EXPECT_EQ(relance["actif"], true);
  EXPECT_EQ(echanger(port, requete("GET", "/api/wifi/info")).code, 200);
  invoquer("arreter_serveur_wifi", {}, ctx);
  EXPECT_EQ(demarrer(ctx, port)["port"], port);
  EXPECT_EQ(ctx.runtime.ecoute->socketsOuverts.load(), 1);
}

TEST_F(ServeurWifi, EchecDeDemarrageNeChangeRien) {
  auto& ctx = nouveauContexte();
  const json avant = statutDe(invoquer("etat_serveur_wifi", {}, ctx));

#ifdef _WIN32
  GTEST_SKIP() << "no socket can be made with the descriptor limit at 0, which Windows does not have";
#else
  // No descriptor left: every port fails, the system's one included.
  rlimit limite{};
  getrlimit(RLIMIT_NOFILE, &limite);
  const rlimit aucune{0, limite.rlim_max};
  setrlimit(RLIMIT_NOFILE, &aucune);
  const auto r = invoquer("demarrer_serveur_wifi", {{"port", 0}, {"snapshotJson", ""}}, ctx);
  setrlimit(RLIMIT_NOFILE, &limite);

  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.erreur, "Impossible d'ouvrir le port Wi-Fi local : " + std::generic_category().message(EMFILE));
  EXPECT_EQ(ctx.runtime.ecoute->socketsOuverts.load(), 0);
  EXPECT_EQ(statutDe(invoquer("etat_serveur_wifi", {}, ctx)), avant);
#endif
}

TEST_F(ServeurWifi, LimitesDeLecture) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere())["port"].get<std::uint16_t>();

  // Headers that end exactly at the end of the first 4,096-byte read.
  std::string exacte = "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nX-Bourrage: ";
  exacte += std::string(4096 - exacte.size() - 4, 'x') + "\r\n\r\n";
  ASSERT_EQ(exacte.size(), 4096u);
  const auto r = echanger(port, exacte);
  EXPECT_EQ(r.code, 200);
  EXPECT_NE(r.corps.find(MARQUEUR), std::string::npos);

  // Past 65,535 bytes without the end of the headers: closed without an answer.
  const auto trop = echanger(port, "GET / HTTP/1.1\r\nX-Bourrage: " + std::string(70000, 'x'));
  EXPECT_EQ(trop.code, 0);
  EXPECT_EQ(trop.brut, "");

  // A request line of one word: closed without an answer.
  EXPECT_EQ(echanger(port, "GET\r\n\r\n").brut, "");

  // A body shorter than announced is processed as far as it arrived.
  const auto court = echanger(port,
                              "POST /api/wifi/rejoindre HTTP/1.1\r\nContent-Length: 500\r\n\r\n{\"code\":\"12",
                              /*fermerEcriture=*/true);
  EXPECT_EQ(court.code, 404) << court.brut;
  EXPECT_NE(court.corps.find("Code d'invitation introuvable"), std::string::npos) << court.corps;
}

// Heavy bodies are read without the state lock: the owner's commands are answered meanwhile.
TEST_F(ServeurWifi, CorpsLourdsNeFontPasAttendreLeProprietaire) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere(), snapshotAvecCompte().dump())["port"].get<std::uint16_t>();
  const std::string jeton = connexion(port);
  // Over the size limits, and within them but over the parser's limits.
  const auto objetsVides = [](std::size_t taille) {
    std::string r = "[";
    while (r.size() < taille - 4) r += "{},";
    return r + "{}]";
  };
  const auto cles = [](int n) {
    std::string r = "{";
    for (int i = 0; i < n; ++i) r += "\"k" + std::to_string(i) + "\":0,";
    r.back() = '}';
    return r;
  };
  const std::string corps[] = {objetsVides(4 * 1024 * 1024), objetsVides(1024 * 1024), cles(80'000), cles(60'000)};

  std::vector<std::thread> clients;
  std::vector<int> codes(8, 0);
  std::atomic<int> restants = static_cast<int>(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i)
    clients.emplace_back([&, i] {
      const std::string chemin = i < 4 ? "/api/wifi/login" : "/api/wifi/mutate";
      codes[i] = echanger(port, requete("POST", chemin, corps[i % 4], jeton)).code;
      restants.fetch_sub(1);
    });
  Horloge::duration pire{};
  const auto debut = Horloge::now();
  while (restants.load() > 0 && Horloge::now() - debut < 30s) {
    const auto avant = Horloge::now();
    EXPECT_TRUE(invoquer("etat_serveur_wifi", {}, ctx).ok);
    pire = std::max(pire, Horloge::now() - avant);
    std::this_thread::sleep_for(1ms);
  }
  for (auto& c : clients) c.join();
  for (const int code : codes) EXPECT_EQ(code, 413);
  // The race-checking layer slows every allocation down (hundreds of ms here): it checks races, not times.
  // Under the address checker a busy machine stretches a plain wait past 50 ms.
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(pire, 150ms) << std::chrono::duration_cast<std::chrono::milliseconds>(pire).count() << " ms";
#elif !defined(__SANITIZE_THREAD__)
  EXPECT_LT(pire, 50ms) << std::chrono::duration_cast<std::chrono::milliseconds>(pire).count() << " ms";
#endif
}

// Operations that arrive while the state is busy all wait for the next state-file write,
// however many clients send them at once: a waiting operation holds no worker thread.
TEST_F(ServeurWifi, OperationsEnAttenteEcritesEnsemble) {
  auto& ctx = nouveauContexte();
  auto ecritures = std::make_shared<std::atomic<int>>(0);  // the data folder is asked for at each write
  ctx.environnementWifi.dossierDonnees = [dossier = ctx.environnementWifi.dossierDonnees, ecritures] {
    ++*ecritures;
    return dossier();
  };
  const auto port = demarrer(ctx, portEphemere(), snapshotAvecCompte().dump())["port"].get<std::uint16_t>();
  const std::string jeton = connexion(port);
  constexpr int CLIENTS = 20;  // more than the server's worker threads
  std::vector<int> codes(CLIENTS, 0);
  std::vector<std::thread> clients;
  auto& file = ctx.runtime.etat->operations;
  const auto enFile = [&file] {
    std::lock_guard verrou(file.verrou);
    return static_cast<int>(file.enAttente.size());
  };
  {
    // The first operation takes its group and waits for the state; the others queue behind it.
    std::lock_guard etat(ctx.runtime.etat->verrou);
    *ecritures = 0;
    for (int c = 0; c < CLIENTS; ++c)
      clients.emplace_back([&, c] {
        const json corps = {{"type", "upsert"},
                            {"table", "projets_vie"},
                            {"op_uuid", "groupe-" + std::to_string(c)},
                            {"record", {{"id", "fiche-" + std::to_string(c)}}}};
        const std::string source = "127.0.1." + std::to_string(c + 1);  // 16 connections per address at most
        codes[c] = echanger(port, requete("POST", "/api/wifi/mutate", corps.dump(), jeton), false, source.c_str()).code;
      });
    const auto limite = Horloge::now() + 10s;
    while (enFile() < CLIENTS - 2 && Horloge::now() < limite) std::this_thread::sleep_for(1ms);
    EXPECT_GE(enFile(), CLIENTS / 2);
  }
  for (auto& c : clients) c.join();
  for (const int code : codes) EXPECT_EQ(code, 200);
  EXPECT_LE(ecritures->load(), 3) << "the first group, then the operations that waited, in one or two writes";
}

// A connection that has sent part of its headers, from the source address; aucunSocket when it cannot be made.
Socket connexionLente(std::uint16_t port, const char* source) {
  const Socket s = connecter(port, source);
  if (s != aucunSocket) envoyer(s, "GET / HTTP/1.1\r\n");
  return s;
}

// True when the answer to GET /api/wifi/info from the source address is 200 and came within a second.
bool servieEnUneSeconde(std::uint16_t port, const char* source) {
  const auto debut = Horloge::now();
  const auto r = echanger(port, "GET /api/wifi/info HTTP/1.1\r\n\r\n", false, source);
  return r.code == 200 && Horloge::now() - debut < 1s;
}

TEST_F(ServeurWifi, LesConnexionsLentesDeQuelquesAdressesNeBloquentPasLesAutres) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere())["port"].get<std::uint16_t>();
  const std::size_t filsAvant = nombreDeFils();

  // 16 per address are kept; the 17th from the same address is closed at once.
  std::vector<Socket> lents;
  for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
    for (int i = 0; i < 17; ++i) {
      const Socket s = connexionLente(port, source);
      ASSERT_NE(s, aucunSocket);
      lents.push_back(s);
    }
  for (std::size_t i = 0; i < lents.size(); ++i) EXPECT_EQ(fermeePar(lents[i], i % 17 < 16 ? 20ms : 2000ms), i % 17 == 16) << i;

  // Someone else is served, at once, and the slow ones cost no thread each.
  EXPECT_TRUE(servieEnUneSeconde(port, "127.0.0.6"));
  EXPECT_LE(nombreDeFils(), filsAvant + 16) << "no thread per connection";
  for (const Socket s : lents) fermer(s);

  // The refused ones are reported to the owner, one event per address.
  arreterEtAttendre(ctx);
  const auto evenements = ctx.runtime.etat->journal.lire();
  const auto saturations = std::count_if(evenements.begin(), evenements.end(), [](const auto& e) {
    return e.type == "saturation" && e.detail.starts_with("1 connexion refusée");
  });
  EXPECT_EQ(saturations, 4);
}

TEST_F(ServeurWifi, AuTotalLaPlusAncienneConnexionInactiveDuPlusGrosDetenteurCedeSaPlace) {
#ifndef _WIN32
  // 1,024 connections on each side of the loopback and some more: the test raises its own limit.
  rlimit limite{};
  getrlimit(RLIMIT_NOFILE, &limite);
  if (limite.rlim_cur < 4096) {
    limite.rlim_cur = std::min<rlim_t>(4096, limite.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limite);
    getrlimit(RLIMIT_NOFILE, &limite);
  }
  if (limite.rlim_cur < 4096) GTEST_SKIP() << "descriptor limit " << limite.rlim_cur << ", below 4096";
#endif

  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere())["port"].get<std::uint16_t>();

  // 127.0.2.1 holds 16, 72 other addresses 14 each: 1,024 in all, the total.
  std::vector<Socket> gros, autres;
  for (int i = 0; i < 16; ++i) gros.push_back(connexionLente(port, "127.0.2.1"));
  std::this_thread::sleep_for(100ms);  // admitted first: the oldest
  for (int a = 0; a < 72; ++a) {
    const std::string source = "127.0.3." + std::to_string(a + 1);
    for (int i = 0; i < 14; ++i) autres.push_back(connexionLente(port, source.c_str()));
  }
  ASSERT_TRUE(std::all_of(gros.begin(), gros.end(), [](Socket s) { return s != aucunSocket; }));
  ASSERT_TRUE(std::all_of(autres.begin(), autres.end(), [](Socket s) { return s != aucunSocket; }));

  // Each newcomer is admitted and answered; the biggest holder's oldest gives way, one at a time.
  // (A byte to each first: on a slow machine, connecting them all can near their 5 s between reads.)
  for (const Socket s : gros) envoyer(s, "X");
  for (const Socket s : autres) envoyer(s, "X");
  const auto servie = [port](const char* source) {
    return echanger(port, "GET /api/wifi/info HTTP/1.1\r\n\r\n", false, source).code == 200;
  };
  EXPECT_TRUE(servie("127.0.4.1"));
  EXPECT_TRUE(fermeePar(gros[0], 2000ms));
  EXPECT_FALSE(fermeePar(gros[1], 20ms));
  // The place freed by the answered one is taken without closing anyone; the next one closes again.
  const Socket nouveau = connexionLente(port, "127.0.4.2");
  EXPECT_FALSE(fermeePar(gros[1], 200ms));
  EXPECT_TRUE(servie("127.0.4.3"));
  EXPECT_TRUE(fermeePar(gros[1], 2000ms));
  EXPECT_FALSE(fermeePar(nouveau, 20ms));
  for (std::size_t i = 2; i < gros.size(); ++i) EXPECT_FALSE(fermeePar(gros[i], 0ms)) << i;
  EXPECT_EQ(std::count_if(autres.begin(), autres.end(), [](Socket s) { return fermeePar(s, 0ms); }), 0);

  fermer(nouveau);
  for (const Socket s : gros) fermer(s);
  for (const Socket s : autres) fermer(s);
}

// Without a session a body may not pass 16 KiB: refused from the headers alone, before it is sent.
TEST_F(ServeurWifi, GrosCorpsSansSessionRefuseAvantLecture) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere(), snapshotAvecCompte().dump())["port"].get<std::uint16_t>();
  const std::string jeton = connexion(port);
  ASSERT_FALSE(jeton.empty());
  const std::string corps = "{}" + std::string(1024 * 1024 - 2, ' ');
  const struct {
    std::string autorisation;
    bool refuse;
  } cas[] = {{"", true}, {"Authorization: Bearer " + std::string(64, 'f') + "\r\n", true},
             {"Authorization: Bearer " + jeton + "\r\n", false}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.autorisation);
    const Socket s = connecter(port);
    ASSERT_NE(s, aucunSocket);
    envoyer(s, "POST /api/wifi/mutate HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                   c.autorisation + "Content-Length: " + std::to_string(corps.size()) + "\r\n\r\n");
    if (c.refuse) {
      EXPECT_EQ(analyser(lireJusquaFin(s)).code, 413);
    } else {
      EXPECT_FALSE(fermeePar(s, 300ms)) << "waits for the body";
      envoyer(s, corps);
      const int code = analyser(lireJusquaFin(s)).code;
      EXPECT_NE(code, 413);
      EXPECT_NE(code, 0);
    }
    fermer(s);
  }
}

TEST_F(ServeurWifi, RequeteAuCompteGouttesFermeeApresDixSecondes) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere())["port"].get<std::uint16_t>();
  const Socket s = connecter(port);
  ASSERT_NE(s, aucunSocket);
  const auto debut = Horloge::now();
  const std::string entetes = "GET / HTTP/1.1\r\nX-Lent: " + std::string(100, 'x');
  std::size_t envoyes = 0;
  while (envoyes < entetes.size() && !fermeePar(s, 1000ms)) envoyer(s, entetes.substr(envoyes++, 1));
  const auto duree = Horloge::now() - debut;
  fermer(s);
  EXPECT_GT(duree, 9s);
  EXPECT_LT(duree, 12s);
}

TEST_F(ServeurWifi, ClientMuetFermeApresCinqSecondesSansBloquerLesAutres) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere())["port"].get<std::uint16_t>();

  const Socket muet = connecter(port);
  ASSERT_NE(muet, aucunSocket);
  envoyer(muet, "GET / HTTP/1.1\r\n");  // never finishes its headers
  const auto debut = Horloge::now();
  std::this_thread::sleep_for(100ms);

  const auto autre = Horloge::now();
  EXPECT_EQ(echanger(port, requete("GET", "/api/wifi/info")).code, 200);
  EXPECT_LT(Horloge::now() - autre, 1s);

  EXPECT_EQ(lireJusquaFin(muet), "");  // closed by the server, no answer
  const auto attente = Horloge::now() - debut;
  fermer(muet);
  EXPECT_GT(attente, 4500ms);
  EXPECT_LT(attente, 8s);
}

TEST_F(ServeurWifi, ServitLInterfaceAvecLeMarqueur) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere())["port"].get<std::uint16_t>();

  const auto options = echanger(port, requete("OPTIONS", "/api/wifi/login"));
  EXPECT_EQ(options.code, 204);
  EXPECT_NE(options.entetes.find("Content-Length: 0\r\n"), std::string::npos) << options.entetes;
  EXPECT_EQ(options.corps, "");

  const auto entree = echanger(port, requete("GET", "/rejoindre-equipe?invite=123456"));
  EXPECT_EQ(entree.code, 200);
  EXPECT_NE(entree.entetes.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(entree.corps.find(std::string(MARQUEUR) + "</head>"), std::string::npos);

  const auto tete = echanger(port, requete("HEAD", "/rejoindre-equipe?invite=123456"));
  EXPECT_EQ(tete.code, 200);
  EXPECT_EQ(tete.entetes, entree.entetes);  // the GET headers, its Content-Length included
  EXPECT_EQ(tete.corps, "");

  EXPECT_EQ(echanger(port, requete("PUT", "/")).code, 405);
}

TEST_F(ServeurWifi, SessionsSurviventAuRedemarrageSansJetonEnClair) {
  const std::string snapshot = snapshotAvecCompte().dump();
  auto& premier = nouveauContexte();
  auto port = demarrer(premier, portEphemere(), snapshot)["port"].get<std::uint16_t>();
  const std::string jeton = connexion(port);
  ASSERT_EQ(jeton.size(), 64u);
  const std::string operation =
      json{{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "op-avant"}, {"record", {{"id", "p1"}}}}.dump();
  const auto ecrite = echanger(port, requete("POST", "/api/wifi/mutate", operation, jeton));
  ASSERT_EQ(ecrite.code, 200) << ecrite.brut;

  const fs::path fichier = racine_ / "local" / "MIRELO" / "com.mirelo.cap.solveo" / "wifi_state.json";
  ASSERT_TRUE(fs::exists(fichier));
  const std::string contenu = lire(fichier);
  EXPECT_EQ(contenu.find(jeton), std::string::npos) << contenu;
  const json statut = statutDe(invoquer("etat_serveur_wifi", {}, premier));
  ASSERT_EQ(statut["sessions"].size(), 1u);
  const std::string poignee = statut["sessions"][0]["token"];
  EXPECT_NE(poignee, jeton);
  arreterEtAttendre(premier);

  // The application restarts: a fresh state reads the file back.
  auto& second = nouveauContexte();
  port = demarrer(second, port, snapshot)["port"].get<std::uint16_t>();
  EXPECT_EQ(echanger(port, requete("GET", "/api/wifi/snapshot", "", jeton)).code, 200);
  // The operation accepted before the restart is still known: replaying it changes nothing.
  const auto rejouee = echanger(port, requete("POST", "/api/wifi/mutate", operation, jeton));
  EXPECT_EQ(json::parse(rejouee.corps).value("idempotent", false), true) << rejouee.brut;
  EXPECT_GE(statutDe(invoquer("etat_serveur_wifi", {}, second))["revision"], statut["revision"]);

  // Revoked by the owner: refused now and after another restart.
  ASSERT_TRUE(invoquer("revoquer_session_wifi", {{"token", poignee}}, second).ok);
  EXPECT_EQ(echanger(port, requete("GET", "/api/wifi/snapshot", "", jeton)).code, 401);
  arreterEtAttendre(second);
  auto& troisieme = nouveauContexte();
  port = demarrer(troisieme, port, snapshot)["port"].get<std::uint16_t>();
  EXPECT_EQ(echanger(port, requete("GET", "/api/wifi/snapshot", "", jeton)).code, 401);
  EXPECT_TRUE(statutDe(invoquer("etat_serveur_wifi", {}, troisieme))["sessions"].empty());
  EXPECT_EQ(lire(fichier).find(jeton), std::string::npos);
}

// Operations sent at the same time share the state file's writes: each is answered 200 only
// once it is in the file on disk, and when the file cannot be written every one is refused
// and none reaches the owner.
TEST_F(ServeurWifi, OperationsSimultaneesAccepteesSeulementUneFoisEcrites) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere(), snapshotAvecCompte().dump())["port"].get<std::uint16_t>();
  constexpr int clients = 8, parClient = 4;
  std::vector<std::string> jetons;
  for (int c = 0; c < clients; ++c) jetons.push_back(connexion(port));
  const fs::path fichier = cheminFichierEtat(racine_ / "local", "com.mirelo.cap.solveo");

  // Each client checks, as soon as it is answered 200, that the file on disk holds its operation.
  const auto envoyer = [&](const std::string& tour) {
    std::vector<int> codes(clients * parClient);
    std::atomic<int> absentesDuFichier{0};
    std::vector<std::thread> fils;
    for (int c = 0; c < clients; ++c)
      fils.emplace_back([&, c] {
        for (int i = 0; i < parClient; ++i) {
          const std::string op = tour + "-" + std::to_string(c) + "-" + std::to_string(i);
          const json corps = {
              {"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", op}, {"record", {{"id", "r-" + op}}}};
          const int code = echanger(port, requete("POST", "/api/wifi/mutate", corps.dump(), jetons[c])).code;
          codes[c * parClient + i] = code;
          if (code == 200 && lireEtat(fichier).find("\"" + op + "\"") == std::string::npos) ++absentesDuFichier;
        }
      });
    for (auto& f : fils) f.join();
    EXPECT_EQ(absentesDuFichier.load(), 0) << "answered 200 before its write was on disk";
    return codes;
  };
  const auto tirees = [&] {
    return json::parse(invoquer("tirer_mutations_wifi", {}, ctx).valeur.get<std::string>())["mutations"].size();
  };

  // A file where the state's folder should be: nothing can be written.
  fs::remove_all(fichier.parent_path().parent_path());
  std::ofstream(fichier.parent_path().parent_path()) << "pas un dossier";
  const auto refusees = envoyer("a");
  EXPECT_EQ(std::count(refusees.begin(), refusees.end(), 503), clients * parClient);
  EXPECT_EQ(tirees(), 0u);

  fs::remove(fichier.parent_path().parent_path());
  const auto acceptees = envoyer("b");
  EXPECT_EQ(std::count(acceptees.begin(), acceptees.end(), 200), clients * parClient);
  EXPECT_EQ(tirees(), static_cast<std::size_t>(clients * parClient));
}

// Wrong logins from one address lock out that address only; requests that another site's page
// could send from a collaborator's browser are refused without spending anyone's tries.
TEST_F(ServeurWifi, UnInconnuNeBloquePasLeCollaborateur) {
  auto& ctx = nouveauContexte();
  const auto port = demarrer(ctx, portEphemere(), snapshotAvecCompte().dump())["port"].get<std::uint16_t>();
  const std::string faux =
      json{{"identifiant", "awa"}, {"pin_hash_hex", std::string(64, 'f')}, {"mot_de_passe_hash_hex", MDP}}.dump();
  const struct {
    std::string entetes;
    int code;
  } etrangeres[] = {
      {"Content-Type: text/plain\r\n", 415},
      {"Origin: http://attacker.example\r\nContent-Type: application/json\r\n", 403},
  };
  for (const auto& e : etrangeres)
    for (int i = 0; i < 5; ++i) {
      const auto r = echanger(port,
                              "POST /api/wifi/login HTTP/1.1\r\n" + e.entetes +
                                  "Content-Length: " + std::to_string(faux.size()) + "\r\n\r\n" + faux,
                              false, "127.0.0.2");
      EXPECT_EQ(r.code, e.code) << r.brut;
    }
  // None of those counted: five wrong logins still get as far as the PIN check.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(echanger(port, requete("POST", "/api/wifi/login", faux), false, "127.0.0.2").code, 401) << i;
  const auto bloque = echanger(port, requete("POST", "/api/wifi/login", LOGIN), false, "127.0.0.2");
  EXPECT_EQ(bloque.code, 429);
  EXPECT_NE(bloque.entetes.find("Retry-After: 30\r\n"), std::string::npos) << bloque.entetes;
  EXPECT_EQ(echanger(port, requete("POST", "/api/wifi/login", LOGIN), false, "127.0.0.3").code, 200);

  // The owner sees the start and the lock-out, without any secret.
  const auto resultat = invoquer("journal_serveur_wifi", {}, ctx);
  ASSERT_TRUE(resultat.ok) << resultat.erreur;
  const std::string texte = resultat.valeur.get<std::string>();
  const json journal = json::parse(texte);
  ASSERT_EQ(journal.size(), 2u) << texte;
  EXPECT_EQ(journal[0]["type"], "demarrage");
  EXPECT_EQ(journal[0]["detail"], "Partage Wi-Fi local démarré sur http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(journal[1]["type"], "blocage");
  EXPECT_EQ(journal[1]["adresse"], "127.0.0.2");
  EXPECT_EQ(journal[1]["compte"], "awa");
  EXPECT_GT(journal[1]["horodatage_ms"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(texte.find(PIN), std::string::npos);
  EXPECT_EQ(texte.find(std::string(64, 'f')), std::string::npos);
}

TEST_F(ServeurWifi, CommandesTirageEtRevocation) {
  auto& ctx = nouveauContexte();

  const struct {
    const char* commande;
    json args;
  } refusees[] = {
      {"demarrer_serveur_wifi", {{"snapshotJson", "{}"}}},
      {"demarrer_serveur_wifi", {{"port", 70000}, {"snapshotJson", "{}"}}},
      {"demarrer_serveur_wifi", {{"port", 0}, {"snapshotJson", json::object()}}},
      {"maj_snapshot_wifi", json::object()},
      {"revoquer_session_wifi", {{"token", 12}}},
      {"tirer_mutations_wifi", {{"acquitter", "3"}}},
      {"tirer_mutations_wifi", {{"acquitter", -1}}},
  };
  for (const auto& c : refusees) {
    const auto r = invoquer(c.commande, c.args, ctx);
    EXPECT_FALSE(r.ok) << c.commande << " " << c.args;
    EXPECT_NE(r.erreur.find(c.commande), std::string::npos) << r.erreur;
  }
  EXPECT_FALSE(ctx.runtime.ecoute->enMarche.load());

  // Bad syntax and a number out of range are both the page's mistake, not an internal error.
  for (const std::string texte : {"{\"tables\": ", "{\"tables\": {\"projets_vie\": [{\"id\": \"p\", \"n\": 1e400}]}}"}) {
    const auto invalide = invoquer("maj_snapshot_wifi", {{"snapshotJson", texte}}, ctx);
    EXPECT_FALSE(invalide.ok);
    EXPECT_TRUE(invalide.erreur.starts_with("Snapshot JSON invalide : ")) << invalide.erreur;
    EXPECT_GT(invalide.erreur.size(), std::string("Snapshot JSON invalide : ").size());
    const auto fiches = invoquer("maj_fiches_wifi", {{"deltaJson", texte}}, ctx);
    EXPECT_TRUE(fiches.erreur.starts_with("Fiches JSON invalides : ")) << fiches.erreur;
  }

  const auto pousse = invoquer("maj_snapshot_wifi", {{"snapshotJson", snapshotAvecCompte().dump()}}, ctx);
  ASSERT_TRUE(pousse.ok) << pousse.erreur;
  EXPECT_EQ(pousse.valeur, "{\"ok\":true,\"revision\":1}");

  // An invalid snapshot does not stop a start.
  const auto port = demarrer(ctx, portEphemere(), "pas du JSON")["port"].get<std::uint16_t>();
  const std::string jeton = connexion(port);
  const std::string operation = json{{"type", "upsert"},
                                     {"table", "projets_vie"},
                                     {"op_uuid", "op-1"},
                                     {"record", {{"id", "p1"}, {"nom", "Toit"}}}}
                                    .dump();
  const auto ecrite = echanger(port, requete("POST", "/api/wifi/mutate", operation, jeton));
  ASSERT_EQ(ecrite.code, 200) << ecrite.brut;

  const json tirage = json::parse(invoquer("tirer_mutations_wifi", {}, ctx).valeur.get<std::string>());
  ASSERT_EQ(tirage["mutations"].size(), 1u);
  EXPECT_EQ(tirage["mutations"][0]["op_uuid"], "op-1");
  ASSERT_EQ(tirage["sessions"].size(), 1u);
  // Handed again until acknowledged.
  const auto tirer = [&](const json& args) {
    return json::parse(invoquer("tirer_mutations_wifi", args, ctx).valeur.get<std::string>())["mutations"].size();
  };
  EXPECT_EQ(tirer({{"acquitter", nullptr}}), 1u);
  EXPECT_EQ(tirer({{"acquitter", tirage["curseur"]}}), 0u);

  const auto revoquee = invoquer("revoquer_session_wifi", {{"token", tirage["sessions"][0]["token"]}}, ctx);
  ASSERT_TRUE(revoquee.ok) << revoquee.erreur;
  EXPECT_EQ(revoquee.valeur, nullptr);
  EXPECT_TRUE(statutDe(invoquer("etat_serveur_wifi", {}, ctx))["sessions"].empty());
  EXPECT_EQ(echanger(port, requete("POST", "/api/wifi/mutate", operation, jeton)).code, 401);
  ASSERT_TRUE(invoquer("revoquer_session_wifi", {{"token", tirage["sessions"][0]["token"]}}, ctx).ok);
  EXPECT_EQ(invoquer("arreter_serveur_wifi", {}, ctx).valeur, nullptr);
  invoquer("arreter_serveur_wifi", {}, ctx);

  // The owner's list: one start, the revocation of a live session, one stop.
  const json journal = json::parse(invoquer("journal_serveur_wifi", {}, ctx).valeur.get<std::string>());
  std::vector<std::string> types;
  for (const auto& e : journal) types.push_back(e["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"demarrage", "revocation", "arret"})) << journal;
  EXPECT_EQ(journal[1]["compte"], "awa");
  EXPECT_EQ(journal[1]["detail"], "Appareil « Test » révoqué par le propriétaire");
}

}  // namespace
}  // namespace mirelo
