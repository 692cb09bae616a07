// The real LAN server on loopback, for bench/lan.sh.
//   mirelo_bench_lan servir FICHIER   starts it, writes its port to FICHIER, runs until killed
//   mirelo_bench_lan inonder PORT PID collaborator answers and server memory (PID) under
//                                     connection floods against a running server
//   mirelo_bench_lan mesurer          prints "name: value unit" lines: snapshot push and read
//                                     of 10,000 records, a fresh request among 200 idle
//                                     connections, 20 clients sending upserts, the lock
//                                     time of hostile bodies, guesses answered per second,
//                                     the owner's status while a team polls and writes
//   mirelo_bench_lan equipe           the last alone
// The address probe is replaced by 127.0.0.1: nothing leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/commandes.hpp"
#include "client_boucle.hpp"
#include "lan/api_wifi.hpp"
#include "lan/serveur_wifi.hpp"

namespace {

using nlohmann::json;
using mirelo::essai::connecter;
using mirelo::essai::echanger;
using mirelo::essai::requete;
using Horloge = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Horloge::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::uint16_t portLibre() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t t = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &t);
  close(s);
  return ntohs(a.sin_port);
}

const std::string PIN(64, 'a');

// `comptes` accounts: "bench", then "bench1", "bench2"…, all with the same PIN.
json snapshot(int enregistrements, int comptes = 1) {
  json projets = json::array();
  for (int i = 0; i < enregistrements; ++i)
    projets.push_back({{"id", "projet-" + std::to_string(i)},
                       {"code_projet", "PRJ-" + std::to_string(i)},
                       {"intitule", "Construction de la maison familiale, lot " + std::to_string(i)},
                       {"categorie", "Construction"},
                       {"statut", "En cours"},
                       {"date_debut", "01/03/2026"},
                       {"date_fin", "30/11/2027"},
                       {"budget_prevu", 25000000 + i},
                       {"responsable", "Awa Diallo"},
                       {"notes", "Fondations coulées, élévation des murs prévue au prochain trimestre."},
                       {"cree_le", "2026-03-01T08:00:00.000Z"},
                       {"modifie_le", "2026-03-02T09:30:00.000Z"},
                       {"version_enregistrement", 3},
                       {"op_uuid", "3f2a6c1e-0000-4000-8000-" + std::to_string(100000000000 + i)},
                       {"est_exemple", false},
                       {"est_formation", false}});
  json listeComptes = json::array();
  for (int c = 0; c < comptes; ++c) {
    const std::string suffixe = c == 0 ? "" : std::to_string(c);
    listeComptes.push_back({{"id", "c-bench" + suffixe},
                            {"identifiant", "bench" + suffixe},
                            {"nom_complet", "Banc d'essai " + suffixe},
                            {"role", "gestionnaire"},
                            {"sel_hex", "00"},
                            {"pin_hash_hex", PIN},
                            {"mot_de_passe_hash_hex", ""},
                            {"actif", true},
                            {"premier_acces", false}});
  }
  return {{"app_nom", "MIRELO Cap Solveo"},
          {"app_version", "1.0.1"},
          {"identifiant_paquet", "com.mirelo.bench"},
          {"structure", {{"nomOrganisme", "Banc d'essai"}}},
          {"comptes", listeComptes},
          {"invitations", json::array()},
          {"tables", {{"projets_vie", projets}}},
          {"tombstones", json::array()}};
}

mirelo::ContexteCommandes contexte() {
  mirelo::ContexteCommandes ctx;
  ctx.actifs = mirelo::tableActifsEmbarquee();
  ctx.environnementWifi.adresseLan = [] { return std::string("127.0.0.1"); };
  return ctx;
}

std::uint16_t demarrer(mirelo::ContexteCommandes& ctx, const std::string& snapshotJson) {
  const auto r = mirelo::invoquer("demarrer_serveur_wifi", {{"port", portLibre()}, {"snapshotJson", snapshotJson}}, ctx);
  if (!r.ok) {
    std::fprintf(stderr, "lan_bench: %s\n", r.erreur.c_str());
    std::exit(1);
  }
  return json::parse(r.valeur.get<std::string>())["port"].get<std::uint16_t>();
}

std::string connexion(std::uint16_t port, const std::string& identifiant = "bench") {
  const auto r =
      echanger(port, requete("POST", "/api/wifi/login", json{{"identifiant", identifiant}, {"pin_hash_hex", PIN}}.dump()));
  return r.code == 200 ? json::parse(r.corps).value("token", "") : "";
}

// Bodies an attacker would send: each is read as the server reads it (without the lock),
// then answered under the lock with a real state file (write, fsync, rename). The lock
// time is the second part; a body refused at its size or limits never takes the lock.
void mesurerCorpsHostiles() {
  const auto dossier = std::filesystem::temp_directory_path() / ("mirelo-banc-corps-" + std::to_string(getpid()));
  mirelo::EnvironnementWifi env = mirelo::environnementWifiSysteme();
  env.dossierDonnees = [dossier] { return dossier; };
  mirelo::ServicesLan services{env.maintenantMs, env.nouveauJeton,
                               [env](const mirelo::EtatServeurWifi& e) { return mirelo::sauverFichierEtat(env, e); }};
  mirelo::EtatServeurWifi etat;
  const std::string texte = snapshot(10000).dump();
  mirelo::appliquerSnapshot(etat, nlohmann::ordered_json::parse(texte), texte.size());
  const auto repete = [](const std::string& motif, std::size_t octets) {
    std::string r;
    while (r.size() + motif.size() < octets) r += motif;
    return r;
  };
  const auto cles = [](int n, const char* valeur) {
    std::string r = "{";
    for (int i = 0; i < n; ++i) r += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + valeur;
    return r + "}";
  };
  const auto mutation = [](const std::string& op, const std::string& record) {
    return R"({"type":"upsert","table":"projets_vie","op_uuid":")" + op + R"(","record":)" + record + "}";
  };
  const std::string liste99k = "[" + repete("{},", 3 * 99'000 - 1) + "{}]";
  const std::string texte1MiB = "\"" + std::string(1024 * 1024 - 64, 'x') + "\"";
  const struct {
    const char* nom;
    const char* chemin;
    std::string corps;
  } cas[] = {
      {"login_objects_16k_over_4096_values", "/api/wifi/login", "[" + repete("{},", 16 * 1024 - 8) + "{}]"},
      {"login_objects_4m", "/api/wifi/login", "[" + repete("{},", 4 * 1024 * 1024) + "{}]"},
      {"login_keys_80000", "/api/wifi/login", cles(80'000, "0")},
      {"mutate_objects_1m", "/api/wifi/mutate", "[" + repete("{},", 1024 * 1024) + "{}]"},
      {"mutate_keys_60000", "/api/wifi/mutate", mutation("op-cles", cles(60'000, "0"))},
      {"mutate_record_keys_999", "/api/wifi/mutate",
       mutation("op-999", R"({"id":"cles",)" + cles(998, "\"une valeur de champ\"").substr(1))},
      {"mutate_record_values_99000", "/api/wifi/mutate",
       mutation("op-99000", R"({"id":"liste","l":)" + liste99k + "}")},
      {"mutate_record_1m", "/api/wifi/mutate", mutation("op-1m", R"({"id":"long","t":)" + texte1MiB + "}")},
  };
  double pireAccepte = 0;
  for (const auto& c : cas) {
    std::vector<double> lectures, verrous, ecritures;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
      // A fresh session each time: the bench measures bodies, not the login throttle.
      mirelo::RequeteHttp connexion{"POST", "/api/wifi/login", "", std::nullopt,
                                    json{{"identifiant", "bench"}, {"pin_hash_hex", PIN}}.dump()};
      const auto jeton = json::parse(mirelo::traiterApi(etat, connexion, services).corps).value("token", "");
      mirelo::RequeteHttp requete{"POST", c.chemin, "", jeton, c.corps};
      requete.adressePair = "192.168.1.66";
      const auto debut = Horloge::now();
      const auto corps = requete.corps.size() > mirelo::tailleMaxCorpsApi(c.chemin)
                             ? std::nullopt
                             : mirelo::lireCorpsApi(requete.corps);
      const auto lu = Horloge::now();
      code = 413;
      if (corps) code = mirelo::traiterApi(etat, requete, *corps, services).code;
      lectures.push_back(ms(lu - debut));
      verrous.push_back(ms(Horloge::now() - lu));
      const auto ecriture = Horloge::now();  // the same write again, with the operation still pending
      mirelo::sauverFichierEtat(env, etat);
      ecritures.push_back(ms(Horloge::now() - ecriture));
      const std::uint64_t curseur = mirelo::tirerMutations(etat, env.maintenantMs())["curseur"];
      mirelo::tirerMutations(etat, curseur, services);
      etat.applied_op_uuids.clear();  // the same operation is accepted again next time
    }
    std::printf("lan_body_%s_status: %d\n", c.nom, code);
    std::printf("lan_body_%s_read_outside_lock: %.2f ms\n", c.nom, mediane(lectures));
    std::printf("lan_body_%s_lock: %.2f ms\n", c.nom, mediane(verrous));
    if (code == 200)  // of which the state file's write, temporary file to synced rename
      std::printf("lan_body_%s_state_file_write: %.2f ms\n", c.nom, mediane(ecritures));
    if (code == 200) pireAccepte = std::max(pireAccepte, mediane(verrous));
  }
  std::printf("lan_body_worst_accepted_lock: %.2f ms\n", pireAccepte);
  std::filesystem::remove_all(dossier);
}

// Two connections guessing for 5 s: the answers that judged a guess (not 429) per second.
void mesurerDevinettes(std::uint16_t port) {
  const struct {
    const char* nom;
    const char* chemin;
    std::function<std::string(int)> corps;
  } cas[] = {
      {"login", "/api/wifi/login",
       [](int i) { return json{{"identifiant", "bench"}, {"pin_hash_hex", std::string(63, 'b') + "0"}, {"n", i}}.dump(); }},
      {"join", "/api/wifi/rejoindre", [](int i) { return json{{"code", std::to_string(100000 + i)}}.dump(); }},
  };
  for (const auto& c : cas) {
    std::atomic<int> jugees{0}, refusees{0}, numero{0};
    const auto fin = Horloge::now() + 5s;
    std::vector<std::thread> fils;
    for (int f = 0; f < 2; ++f)
      fils.emplace_back([&] {
        while (Horloge::now() < fin) {
          const int code = echanger(port, requete("POST", c.chemin, c.corps(numero++))).code;
          (code == 429 ? refusees : jugees)++;
        }
      });
    for (auto& f : fils) f.join();
    std::printf("lan_guesses_%s_judged: %.2f per s\n", c.nom, jugees / 5.0);
    std::printf("lan_guesses_%s_refused_429: %d in 5 s\n", c.nom, refusees.load());
  }
}

void mesurer() {
  auto ctx = contexte();
  const std::string gros = snapshot(10000).dump();
  const std::uint16_t port = demarrer(ctx, snapshot(1).dump());

  // Pushes of 10,000 records, each followed by the first read of its revision (which writes
  // the new revision out; later reads of it reuse that text), then reads of the same revision.
  const std::string jeton = connexion(port);
  std::vector<double> pousses, premieres, lectures;
  std::size_t taille = 0;
  const auto lire = [&] {
    const auto debut = Horloge::now();
    const auto lue = echanger(port, requete("GET", "/api/wifi/snapshot", "", jeton));
    if (lue.code != 200) std::exit(1);
    taille = lue.corps.size();
    return ms(Horloge::now() - debut);
  };
  for (int i = 0; i < 7; ++i) {
    const auto debut = Horloge::now();
    if (!mirelo::invoquer("maj_snapshot_wifi", {{"snapshotJson", gros}}, ctx).ok) std::exit(1);
    pousses.push_back(ms(Horloge::now() - debut));
    premieres.push_back(lire());
  }
  for (int i = 0; i < 5; ++i) lectures.push_back(lire());
  std::printf("lan_snapshot_push_10000_records: %.1f ms\n", mediane(pousses));
  std::vector<double> analyses;  // the JSON parse alone, the old way of taking a push
  for (int i = 0; i < 5; ++i) {
    const auto debut = Horloge::now();
    const auto analyse = nlohmann::ordered_json::parse(gros);
    analyses.push_back(ms(Horloge::now() - debut));
  }
  std::printf("lan_snapshot_parse_only_10000_records: %.1f ms\n", mediane(analyses));
  std::printf("lan_snapshot_get_first_after_push_10000_records: %.1f ms\n", mediane(premieres));
  std::printf("lan_snapshot_get_10000_records: %.1f ms\n", mediane(lectures));
  std::printf("lan_snapshot_get_size: %.2f MB\n", static_cast<double>(taille) / 1e6);

  // A fresh request while 200 connections from another address try to sit idle: 16 are
  // held (each until its 10 s header deadline), the others closed at once.
  std::vector<double> seules, parmiInactives;
  for (int i = 0; i < 5; ++i) {
    const auto debut = Horloge::now();
    echanger(port, requete("GET", "/api/wifi/info"));
    seules.push_back(ms(Horloge::now() - debut));
  }
  std::vector<int> inactives;
  for (int i = 0; i < 200; ++i) {
    const int s = connecter(port, "127.0.0.2");
    if (s >= 0) send(s, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
    inactives.push_back(s);
  }
  std::this_thread::sleep_for(200ms);  // let the server accept them all
  int reponses = 0;
  for (int i = 0; i < 5; ++i) {
    const auto debut = Horloge::now();
    reponses += echanger(port, requete("GET", "/api/wifi/info")).code == 200;
    parmiInactives.push_back(ms(Horloge::now() - debut));
  }
  for (const int s : inactives)
    if (s >= 0) close(s);
  std::printf("lan_info_latency_alone: %.2f ms\n", mediane(seules));
  std::printf("lan_info_latency_among_200_idle: %.2f ms\n", mediane(parmiInactives));
  std::printf("lan_info_answered_among_200_idle: %d of 5\n", reponses);

  // 20 clients, each with its own session, sending upserts of new records.
  constexpr int clients = 20, parClient = 50;
  std::vector<std::string> jetons;
  for (int c = 0; c < clients; ++c) jetons.push_back(connexion(port));
  mirelo::invoquer("tirer_mutations_wifi", {}, ctx);
  std::vector<std::vector<std::string>> acceptees(clients);
  std::vector<std::thread> fils;
  const auto debut = Horloge::now();
  for (int c = 0; c < clients; ++c)
    fils.emplace_back([&, c] {
      for (int i = 0; i < parClient; ++i) {
        const std::string op = "bench-" + std::to_string(c) + "-" + std::to_string(i);
        const json corps = {{"type", "upsert"},
                            {"table", "projets_vie"},
                            {"op_uuid", op},
                            {"record", {{"id", "nouveau-" + op}, {"intitule", "Fiche " + op}}}};
        // Each client from its own address, as on a network: one address may hold only 16 connections.
        const std::string source = "127.0.1." + std::to_string(c + 1);
        if (echanger(port, requete("POST", "/api/wifi/mutate", corps.dump(), jetons[c]), false, source.c_str()).code ==
            200)
          acceptees[c].push_back(op);
      }
    });
  for (auto& f : fils) f.join();
  const double duree = ms(Horloge::now() - debut);
  const json tirage = json::parse(mirelo::invoquer("tirer_mutations_wifi", {}, ctx).valeur.get<std::string>());
  std::set<std::string> tirees;
  for (const auto& m : tirage["mutations"]) tirees.insert(m.value("op_uuid", ""));
  std::size_t total = 0, absentes = 0;
  for (const auto& liste : acceptees)
    for (const auto& op : liste) {
      ++total;
      absentes += !tirees.count(op);
    }
  std::printf("lan_upserts_20_clients: %.0f ops/s\n", static_cast<double>(total) / (duree / 1000.0));
  std::printf("lan_upserts_accepted: %zu of %d\n", total, clients * parClient);
  std::printf("lan_upserts_missing_from_pull: %zu ops\n", absentes);
  mesurerDevinettes(port);  // last: it locks the bench account
  mirelo::invoquer("arreter_serveur_wifi", {}, ctx);
  mesurerCorpsHostiles();
}

double centile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// A team at work on 10,000 records: 10 collaborators (each its own account) poll the snapshot
// every 0.5 s with gzip and the entity tag they hold, one more sends an upsert every 0.3 s
// (each a new revision), and the owner's page asks for the server's status every 20 ms.
// The same 15 s without the pollers gives the upserts' own rate.
void mesurerEquipe() {
  constexpr int SONDEURS = 10;
  constexpr auto DUREE = 15s;
  auto ctx = contexte();
  const std::uint16_t port = demarrer(ctx, snapshot(10000, SONDEURS + 1).dump());
  std::vector<std::string> jetons;
  for (int c = 0; c <= SONDEURS; ++c) jetons.push_back(connexion(port, c == 0 ? "bench" : "bench" + std::to_string(c)));
  int numeroOp = 0;

  const auto phase = [&](bool avecSondeurs, const char* nom) {
    std::atomic<bool> fini{false};
    std::atomic<int> upserts{0}, pleins{0}, inchanges{0}, autres{0};
    std::vector<std::vector<double>> sondages(SONDEURS);
    std::vector<std::thread> fils;
    const auto debut = Horloge::now();
    fils.emplace_back([&] {
      auto prochain = Horloge::now();
      while (!fini) {
        const std::string op = "equipe-" + std::to_string(numeroOp++);
        const json corps = {{"type", "upsert"},
                            {"table", "projets_vie"},
                            {"op_uuid", op},
                            {"record", {{"id", "projet-" + std::to_string(numeroOp % 10000)}, {"intitule", op}}}};
        upserts += echanger(port, requete("POST", "/api/wifi/mutate", corps.dump(), jetons[0]), false, "127.0.2.1").code == 200;
        std::this_thread::sleep_until(prochain += 300ms);
      }
    });
    for (int c = 0; avecSondeurs && c < SONDEURS; ++c)
      fils.emplace_back([&, c] {
        const std::string source = "127.0.2." + std::to_string(c + 2);
        std::string etag;
        auto prochain = Horloge::now() + c * 50ms;
        std::this_thread::sleep_until(prochain);
        while (!fini) {
          std::string r = requete("GET", "/api/wifi/snapshot", "", jetons[c + 1]);
          r.insert(r.size() - 2, "Accept-Encoding: gzip\r\n" + (etag.empty() ? "" : "If-None-Match: " + etag + "\r\n"));
          const auto t = Horloge::now();
          const auto lue = echanger(port, r, false, source.c_str());
          sondages[c].push_back(ms(Horloge::now() - t));
          if (lue.code == 200) {
            ++pleins;
            const auto a = lue.entetes.find("ETag: ");
            if (a != std::string::npos) etag = lue.entetes.substr(a + 6, lue.entetes.find("\r\n", a) - a - 6);
          } else {
            ++(lue.code == 304 ? inchanges : autres);
          }
          std::this_thread::sleep_until(prochain += 500ms);
        }
      });
    std::vector<double> commandes;
    while (Horloge::now() - debut < DUREE) {
      const auto t = Horloge::now();
      if (!mirelo::invoquer("etat_serveur_wifi", {}, ctx).ok) std::exit(1);
      commandes.push_back(ms(Horloge::now() - t));
      std::this_thread::sleep_for(20ms);
    }
    fini = true;
    for (auto& f : fils) f.join();
    const double secondes = std::chrono::duration<double>(Horloge::now() - debut).count();
    std::printf("lan_team_%s_owner_status_p50: %.2f ms\n", nom, centile(commandes, 0.5));
    std::printf("lan_team_%s_owner_status_p99: %.2f ms\n", nom, centile(commandes, 0.99));
    std::printf("lan_team_%s_owner_status_max: %.2f ms\n", nom, centile(commandes, 1));
    std::printf("lan_team_%s_upserts_accepted: %d in %.1f s\n", nom, upserts.load(), secondes);
    if (avecSondeurs) {
      std::vector<double> tous;
      for (const auto& v : sondages) tous.insert(tous.end(), v.begin(), v.end());
      std::printf("lan_team_%s_poll_p50: %.1f ms\n", nom, centile(tous, 0.5));
      std::printf("lan_team_%s_poll_p99: %.1f ms\n", nom, centile(tous, 0.99));
      std::printf("lan_team_%s_polls_200_304_other: %d %d %d\n", nom, pleins.load(), inchanges.load(), autres.load());
    }
    return upserts.load() / secondes;
  };
  const double seuls = phase(false, "upserts_alone");
  const double avecSondeurs = phase(true, "10_gzip_pollers");
  std::printf("lan_team_upserts_with_pollers_vs_alone: %.2f x\n", seuls > 0 ? avecSondeurs / seuls : 0.0);
  mirelo::invoquer("arreter_serveur_wifi", {}, ctx);
}

// ---- connection floods against a running server (its port and process id): a collaborator
// from an address of its own asks GET /api/wifi/info every 100 ms while attackers hold
// connections from a few addresses and open new ones as soon as the server closes theirs.

// True when the request is answered 200 within a second.
bool repondueEnUneSeconde(std::uint16_t port, const std::string& source) {
  const auto limite = Horloge::now() + 1s;
  const int s = connecter(port, source.c_str(), 1);
  if (s < 0) return false;
  const std::string demande = "GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  std::string recu;
  bool ok = send(s, demande.data(), demande.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(demande.size());
  while (ok) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
    pollfd p{s, POLLIN, 0};
    if (reste <= 0 || poll(&p, 1, static_cast<int>(reste)) <= 0) break;
    char bloc[4096];
    const ssize_t n = recv(s, bloc, sizeof bloc, 0);
    if (n <= 0) break;
    recu.append(bloc, static_cast<std::size_t>(n));
  }
  close(s);
  return ok && recu.starts_with("HTTP/1.1 200 ") && Horloge::now() <= limite;
}

std::size_t rssKio(int pid) {
  std::ifstream statut("/proc/" + std::to_string(pid) + "/status");
  for (std::string ligne; std::getline(statut, ligne);)
    if (ligne.starts_with("VmRSS:")) return std::stoul(ligne.substr(6));
  return 0;
}

// `parAdresse` connections from each of `adresses` addresses 127.0.5.1…, either idle or sending one
// header byte per second, each reopened as soon as the server closes it; meanwhile the collaborator asks.
void inonder(std::uint16_t port, int pid, const char* nom, int adresses, int parAdresse, bool lentes) {
  struct Attaquant {
    std::string source;
    int s = -1;
    std::size_t envoyes = 0;
  };
  std::vector<Attaquant> attaquants;
  for (int a = 0; a < adresses; ++a)
    for (int i = 0; i < parAdresse; ++i) attaquants.push_back({"127.0.5." + std::to_string(a + 1)});
  std::atomic<bool> fin{false};
  std::size_t rssMax = 0;
  std::thread attaque([&] {
    const std::string entetes = "GET / HTTP/1.1\r\nX-Lent: " + std::string(4096, 'x');
    auto prochainOctet = Horloge::now();
    while (!fin.load()) {
      std::vector<pollfd> attente;
      for (auto& a : attaquants) {
        if (a.s < 0) {
          a.s = connecter(port, a.source.c_str(), 1);
          a.envoyes = 0;
        }
        if (a.s >= 0) attente.push_back({a.s, POLLIN, 0});
      }
      poll(attente.data(), attente.size(), 50);
      for (auto& a : attaquants)
        if (a.s >= 0) {
          char c;
          const ssize_t n = recv(a.s, &c, 1, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(a.s);
            a.s = -1;
          }
        }
      if (lentes && Horloge::now() >= prochainOctet) {
        prochainOctet += 1s;
        for (auto& a : attaquants)
          if (a.s >= 0 && send(a.s, entetes.data() + a.envoyes++ % entetes.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            close(a.s);
            a.s = -1;
          }
      }
    }
    for (auto& a : attaquants)
      if (a.s >= 0) close(a.s);
  });
  std::this_thread::sleep_for(2s);  // the flood in place
  int reussies = 0, essais = 0;
  const auto finMesure = Horloge::now() + 15s;
  while (Horloge::now() < finMesure) {
    const auto debut = Horloge::now();
    reussies += repondueEnUneSeconde(port, "127.0.6.1");
    ++essais;
    rssMax = std::max(rssMax, rssKio(pid));
    std::this_thread::sleep_until(debut + 100ms);
  }
  fin.store(true);
  attaque.join();
  std::printf("lan_flood_%s_collaborator_answered_within_1s: %.1f %% (%d of %d)\n", nom, 100.0 * reussies / essais,
              reussies, essais);
  std::printf("lan_flood_%s_server_rss_max: %.1f MiB\n", nom, static_cast<double>(rssMax) / 1024.0);
}

void mesurerInondations(std::uint16_t port, int pid) {
  // The attackers' sockets and the server's would pass a default limit of 1,024 descriptors.
  rlimit limite{};
  getrlimit(RLIMIT_NOFILE, &limite);
  limite.rlim_cur = std::min<rlim_t>(limite.rlim_max, 8192);
  setrlimit(RLIMIT_NOFILE, &limite);
  std::printf("lan_server_rss_idle: %.1f MiB\n", static_cast<double>(rssKio(pid)) / 1024.0);
  inonder(port, pid, "64_slow_from_4", 4, 16, true);
  std::this_thread::sleep_for(1s);
  inonder(port, pid, "2000_idle_from_40", 40, 50, false);
  std::this_thread::sleep_for(1s);
  inonder(port, pid, "2000_idle_from_125", 125, 16, false);
}

void servir(const char* fichierPort) {
  auto ctx = contexte();
  const std::uint16_t port = demarrer(ctx, snapshot(1).dump());
  const std::string temporaire = std::string(fichierPort) + ".tmp";  // the script never reads half a number
  std::ofstream(temporaire) << port << "\n";
  std::rename(temporaire.c_str(), fichierPort);
  for (;;) std::this_thread::sleep_for(1h);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "servir" && argc == 3) servir(argv[2]);
  if (mode == "inonder" && argc == 4) {
    mesurerInondations(static_cast<std::uint16_t>(std::stoi(argv[2])), std::stoi(argv[3]));
    return 0;
  }
  if (mode == "mesurer" && argc == 2) {
    mesurer();
    mesurerEquipe();
    return 0;
  }
  if (mode == "equipe" && argc == 2) {
    mesurerEquipe();
    return 0;
  }
  std::fprintf(stderr, "usage: mirelo_bench_lan servir FICHIER | mesurer | equipe | inonder PORT PID\n");
  return 2;
}
