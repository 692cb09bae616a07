// Operations answered 200 by the LAN server survive what stops the program: a
// kill during writes, a full disk, a state file that cannot be read. The server
// runs in a child process (the test host, driven over HTTP on 127.0.0.1) so that
// it can be killed for real.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client_boucle.hpp"
#include "compte_essai.hpp"
#include "systeme_essai.hpp"

namespace mirelo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using namespace essai;

fs::path cheminEtat(const fs::path& local) {
  return local / "MIRELO" / "com.mirelo.cap.solveo" / "wifi_state.json";
}

json upsert(const std::string& op, const std::string& id, std::size_t bourrage = 0) {
  return {{"type", "upsert"},
          {"table", "projets_vie"},
          {"op_uuid", op},
          {"record", {{"id", id}, {"notes", std::string(bourrage, 'n')}}}};
}

// The test host in a child process whose application data folder is `local`.
class Hote {
 public:
  explicit Hote(const fs::path& local)
      : processus_(MIRELO_HOTE_TEST, {"--port", "0"}, "LOCALAPPDATA", local.string()) {
    // It prints its address once listening: "mirelo-hote-test: http://127.0.0.1:PORT/".
    const std::string& sortie = processus_.premiereLigne();
    if (const auto deuxPoints = sortie.rfind(':'); deuxPoints != std::string::npos)
      port_ = static_cast<std::uint16_t>(std::atoi(sortie.c_str() + deuxPoints + 1));
  }
  Hote(const Hote&) = delete;

  std::uint16_t port() const { return port_; }

  // The command's answer: {"ok":…, "valeur"|"erreur":…}; null when nothing came back.
  json invoquer(const std::string& commande, const json& args = json::object()) const {
    const auto r = echanger(port_, requete("POST", "/__hote/invoke", json{{"cmd", commande}, {"args", args}}.dump()));
    return r.code == 200 ? json::parse(r.corps, nullptr, false) : json();
  }

  // Starts the LAN server with the test's account; its port, 0 when the start failed.
  std::uint16_t demarrerLan() const {
    const json r = invoquer("demarrer_serveur_wifi", {{"port", portLibre()}, {"snapshotJson", snapshotAvecCompte().dump()}});
    EXPECT_EQ(r.value("ok", false), true) << r;
    if (!r.value("ok", false)) return 0;
    const json statut = json::parse(r["valeur"].get<std::string>());
    EXPECT_EQ(statut["actif"], true);
    return statut["port"].get<std::uint16_t>();
  }

  // The op_uuid of every pending operation handed to the owner, who acknowledges them at its
  // next pull, as its page does once it has stored them.
  std::vector<std::string> tirer() {
    json args = json::object();
    if (curseur_) args["acquitter"] = *curseur_;
    const json r = invoquer("tirer_mutations_wifi", args);
    EXPECT_EQ(r.value("ok", false), true) << r;
    std::vector<std::string> ops;
    if (!r.value("ok", false)) return ops;
    const json resultat = json::parse(r["valeur"].get<std::string>());
    for (const auto& m : resultat["mutations"]) ops.push_back(m["op_uuid"]);
    curseur_ = resultat["curseur"].get<std::uint64_t>();
    return ops;
  }

  // Killed for real (SIGKILL, TerminateProcess): no clean-up of its own runs.
  void tuer() { processus_.tuer(); }

 private:
  // A free port away from 47820, so that parallel tests do not meet there.
  static std::uint16_t portLibre() {
    std::random_device alea;
    return static_cast<std::uint16_t>(20000 + alea() % 20000);
  }

  ProcessusEnfant processus_;
  std::uint16_t port_ = 0;
  std::optional<std::uint64_t> curseur_;
};

std::string connexion(std::uint16_t port) {
  const json login = {{"identifiant", "awa"}, {"pin_hash_hex", PIN}, {"mot_de_passe_hash_hex", MDP}};
  const auto r = echanger(port, requete("POST", "/api/wifi/login", login.dump()));
  EXPECT_EQ(r.code, 200) << r.brut;
  return r.code == 200 ? json::parse(r.corps).value("token", "") : "";
}

ReponseLue muter(std::uint16_t port, const std::string& jeton, const json& operation) {
  return echanger(port, requete("POST", "/api/wifi/mutate", operation.dump(), jeton));
}

class ServeurDurable : public ::testing::Test {
 protected:
  void SetUp() override {
    racine_ = fs::temp_directory_path() / ("mirelo-durable-" + std::to_string(std::random_device{}()));
    fs::create_directories(racine_ / "local");
  }
  void TearDown() override {
#ifndef _WIN32
    if (monte_) umount2((racine_ / "local").c_str(), MNT_DETACH);
#endif
    fs::remove_all(racine_);
  }
  // A full disk: a 256 KiB tmpfs over the data folder; why not, when it cannot be made.
  std::optional<std::string> monterPetitDisque() {
#ifdef _WIN32
    return "a small disk is a tmpfs mount, which only Linux has";
#else
    if (geteuid() != 0) return "mounting a small tmpfs needs root";
    if (mount("tmpfs", (racine_ / "local").c_str(), "tmpfs", 0, "size=256k") != 0)
      return "cannot mount a tmpfs here: " + std::string(std::strerror(errno));
    monte_ = true;
    return std::nullopt;
#endif
  }
  fs::path racine_;
  bool monte_ = false;
};

// The owner's page as far as the pull goes: it stores what a pull hands, at most once per
// op_uuid, and acknowledges it with its next pull. `enregistrees` stands for its records.
struct Proprietaire {
  std::set<std::string> enregistrees;
  std::optional<std::uint64_t> curseur;  // stored, not acknowledged yet
  int enDouble = 0;                       // handed again, not stored again

  // False when no answer came (the program is gone). `stocker` false: the page ended before storing.
  bool tirer(const Hote& hote, bool stocker = true) {
    json args = json::object();
    if (curseur) args["acquitter"] = *curseur;
    const json r = hote.invoquer("tirer_mutations_wifi", args);
    if (!r.is_object() || !r.value("ok", false)) return false;
    if (!stocker) return true;
    const json resultat = json::parse(r["valeur"].get<std::string>());
    for (const auto& m : resultat["mutations"]) enDouble += !enregistrees.insert(m["op_uuid"].get<std::string>()).second;
    curseur = resultat["curseur"].get<std::uint64_t>();
    return true;
  }
};

// Killed at a random moment, restarted, pulled until nothing is left: every operation answered
// 200 is in the owner's records, once, and nothing else is.
TEST_F(ServeurDurable, TueAuHasardChaqueOperationAccepteeArriveUneFois) {
  enum class Moment { upserts, tirage, avantAcquittement, avantStockage };
  const struct {
    const char* cas;
    Moment moment;
  } moments[] = {
      {"during upserts", Moment::upserts},
      {"during a pull", Moment::tirage},
      {"between a pull and its acknowledgement", Moment::avantAcquittement},
      {"after a pull the page did not store", Moment::avantStockage},
  };
  std::mt19937 alea(std::random_device{}());
  for (const auto& m : moments)
    for (int essai = 0; essai < 5; ++essai) {
      SCOPED_TRACE(std::string(m.cas) + ", run " + std::to_string(essai));
      const fs::path local = racine_ / ("local-" + std::to_string(static_cast<int>(m.moment)) + "-" + std::to_string(essai));
      Hote premier(local);
      ASSERT_NE(premier.port(), 0) << "test host did not start: " << MIRELO_HOTE_TEST;
      const std::uint16_t lan = premier.demarrerLan();
      ASSERT_NE(lan, 0);
      const std::string jeton = connexion(lan);
      ASSERT_FALSE(jeton.empty());

      constexpr int CLIENTS = 4;
      std::mutex verrou;
      std::set<std::string> envoyees, acceptees;
      std::vector<std::thread> clients;
      for (int c = 0; c < CLIENTS; ++c)
        clients.emplace_back([&, c] {
          for (int i = 0;; ++i) {
            const std::string op = "op-" + std::to_string(c) + "-" + std::to_string(i);
            {
              std::lock_guard garde(verrou);
              envoyees.insert(op);
            }
            const auto r = muter(lan, jeton, upsert(op, "r-" + std::to_string(c) + "-" + std::to_string(i % 5), 200));
            if (r.code == 0) return;  // killed
            std::lock_guard garde(verrou);
            if (r.code == 200) acceptees.insert(op);
          }
        });

      Proprietaire proprietaire;
      const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(150 + alea() % 350);
      if (m.moment == Moment::tirage) {
        // Pulls back to back from another thread, so that the kill meets one on its way.
        std::thread tireur([&] {
          while (proprietaire.tirer(premier)) {
          }
        });
        std::this_thread::sleep_until(fin);
        premier.tuer();
        tireur.join();
      } else {
        while (std::chrono::steady_clock::now() < fin) {
          proprietaire.tirer(premier);
          std::this_thread::sleep_for(20ms);
        }
        if (m.moment == Moment::avantAcquittement) proprietaire.tirer(premier);
        if (m.moment == Moment::avantStockage) proprietaire.tirer(premier, false);
        premier.tuer();
      }
      for (auto& t : clients) t.join();
      ASSERT_FALSE(acceptees.empty());

      Hote second(local);
      ASSERT_NE(second.demarrerLan(), 0);
      for (int i = 0; i < 5; ++i) proprietaire.tirer(second);  // the last ones acknowledge the others
      for (const auto& op : acceptees) EXPECT_EQ(proprietaire.enregistrees.count(op), 1u) << op << " answered 200";
      for (const auto& op : proprietaire.enregistrees) EXPECT_EQ(envoyees.count(op), 1u) << op << " never sent";

      // Acknowledged and written down: a third start hands nothing.
      second.tuer();
      Hote troisieme(local);
      ASSERT_NE(troisieme.demarrerLan(), 0);
      EXPECT_TRUE(troisieme.tirer().empty());
    }
}

TEST_F(ServeurDurable, DisquePleinRefuseEn503EtNePerdRienDeCeQuiAEteAccepte) {
  if (const auto raison = monterPetitDisque()) GTEST_SKIP() << *raison;
  // Ballast the test removes later to give room back.
  const fs::path lest = racine_ / "local" / "lest";
  std::ofstream(lest) << std::string(160 * 1024, 'x');

  Hote premier(racine_ / "local");
  ASSERT_NE(premier.port(), 0);
  const std::uint16_t lan = premier.demarrerLan();
  ASSERT_NE(lan, 0);
  const std::string jeton = connexion(lan);
  ASSERT_FALSE(jeton.empty());

  std::vector<std::string> acceptees, refusees;
  for (int i = 0; i < 100 && refusees.size() < 3; ++i) {
    const std::string op = "op-" + std::to_string(i);
    const auto r = muter(lan, jeton, upsert(op, "r-" + std::to_string(i), 3000));
    if (r.code == 200) {
      acceptees.push_back(op);
      continue;
    }
    EXPECT_EQ(r.code, 503) << r.brut;
    EXPECT_EQ(r.corps, R"({"ok":false,"erreur":"Enregistrement impossible sur l'appareil maître."})");
    refusees.push_back(op);
  }
  ASSERT_FALSE(acceptees.empty());
  ASSERT_EQ(refusees.size(), 3u) << "the disk never filled up";
  premier.tuer();

  // Restarted on the still full disk: all that was accepted, nothing that was refused.
  Hote second(racine_ / "local");
  const std::uint16_t relance = second.demarrerLan();
  ASSERT_NE(relance, 0);
  fs::remove(lest);
  EXPECT_EQ(second.tirer(), acceptees);

  // With room again, a refused operation sent again is applied, an accepted one is known.
  const auto rejouee = muter(relance, jeton, upsert(refusees.front(), "r-0"));
  EXPECT_EQ(rejouee.code, 200) << rejouee.brut;
  EXPECT_FALSE(json::parse(rejouee.corps).contains("idempotent"));
  EXPECT_EQ(json::parse(muter(relance, jeton, upsert(acceptees.front(), "r-0")).corps).value("idempotent", false),
            true);
  EXPECT_EQ(second.tirer(), std::vector<std::string>{refusees.front()});
}

// The owner is told a device is revoked only once a restart cannot let it in again; a logout
// that names no session leaves the state file as it is.
TEST_F(ServeurDurable, RevocationSurDisquePleinRefuseeEtTenueApresRelance) {
  if (const auto raison = monterPetitDisque()) GTEST_SKIP() << *raison;
#ifndef _WIN32
  const auto empreinteFichier = [&] {
    struct stat e {};
    if (stat(cheminEtat(racine_ / "local").c_str(), &e) != 0) return std::pair<ino_t, std::int64_t>{0, 0};
    return std::pair<ino_t, std::int64_t>{e.st_ino, e.st_mtim.tv_sec * 1'000'000'000ll + e.st_mtim.tv_nsec};
  };
  const auto lire = [](std::uint16_t lan, const std::string& jeton) {
    return echanger(lan, requete("GET", "/api/wifi/snapshot", "", jeton)).code;
  };
  const auto sortir = [](std::uint16_t lan, const std::string& jeton) {
    return echanger(lan, requete("POST", "/api/wifi/logout", "", jeton));
  };

  auto premier = std::make_unique<Hote>(racine_ / "local");
  ASSERT_NE(premier->port(), 0);
  const std::uint16_t lan = premier->demarrerLan();
  ASSERT_NE(lan, 0);
  const std::string jeton = connexion(lan), autre = connexion(lan);
  ASSERT_FALSE(jeton.empty());
  const auto avant = empreinteFichier();
  ASSERT_NE(avant.first, 0u) << "the login wrote no state file";
  for (const std::string& inconnu : {std::string(), std::string(64, 'f')}) EXPECT_EQ(sortir(lan, inconnu).code, 200);
  EXPECT_EQ(empreinteFichier(), avant) << "a logout without a session rewrote the state file";

  // The disk fills up.
  const fs::path lest = racine_ / "local" / "lest";
  std::ofstream(lest) << std::string(256 * 1024, 'x');
  const json statut = json::parse(premier->invoquer("etat_serveur_wifi")["valeur"].get<std::string>());
  ASSERT_EQ(statut["sessions"].size(), 2u);
  const std::string poignee = statut["sessions"][0]["token"];
  const json refusee = premier->invoquer("revoquer_session_wifi", {{"token", poignee}});
  EXPECT_EQ(refusee, json({{"ok", false}, {"erreur", "Enregistrement impossible sur l'appareil maître."}}));
  EXPECT_EQ(lire(lan, jeton), 200) << "the session goes on as before";
  const auto sortie = sortir(lan, autre);
  EXPECT_EQ(sortie.code, 503);
  EXPECT_EQ(sortie.corps, R"({"ok":false,"erreur":"Enregistrement impossible sur l'appareil maître."})");
  EXPECT_EQ(lire(lan, autre), 200);

  // Room again: the same revocation goes through, and holds after a restart.
  fs::remove(lest);
  EXPECT_EQ(premier->invoquer("revoquer_session_wifi", {{"token", poignee}}).value("ok", false), true);
  EXPECT_EQ(lire(lan, jeton), 401);
  EXPECT_EQ(lire(lan, autre), 200);
  premier->tuer();
  premier.reset();

  Hote second(racine_ / "local");
  const std::uint16_t relance = second.demarrerLan();
  ASSERT_NE(relance, 0);
  EXPECT_EQ(lire(relance, jeton), 401);
  EXPECT_EQ(lire(relance, autre), 200);
#endif
}

TEST_F(ServeurDurable, FichierEtatIlisibleIgnoreAuDemarrage) {
  const fs::path fichier = cheminEtat(racine_ / "local");
  fs::create_directories(fichier.parent_path());
  const struct {
    const char* cas;
    std::function<void()> preparer;
    int codeEcriture;  // a folder cannot be replaced by the new file: the login is refused
  } cas[] = {
      {"folder", [&] { fs::create_directories(fichier / "dedans"); }, 503},
#ifndef _WIN32
      {"pipe", [&] { mkfifo(fichier.c_str(), 0600); }, 200},  // Windows has no named pipe in a folder
#endif
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    fs::remove_all(fichier);
    c.preparer();
    Hote hote(racine_ / "local");
    const std::uint16_t lan = hote.demarrerLan();
    ASSERT_NE(lan, 0);
    EXPECT_EQ(echanger(lan, requete("GET", "/api/wifi/info")).code, 200);
    const json login = {{"identifiant", "awa"}, {"pin_hash_hex", PIN}, {"mot_de_passe_hash_hex", MDP}};
    const auto r = echanger(lan, requete("POST", "/api/wifi/login", login.dump()));
    ASSERT_EQ(r.code, c.codeEcriture) << r.brut;
    if (r.code == 200) EXPECT_EQ(muter(lan, json::parse(r.corps).value("token", ""), upsert("op-1", "p1")).code, 200);
  }
}

}  // namespace
}  // namespace mirelo
