// The real LAN server on loopback, for bench/lan.sh.
//   mirelo_bench_lan servir FICHIER   starts it, writes its port to FICHIER, runs until killed
//   mirelo_bench_lan mesurer          prints "name: value unit" lines: snapshot push and read
//                                     of 10,000 records, a fresh request among 200 idle
//                                     connections, 20 clients sending upserts
// The address probe is replaced by 127.0.0.1: nothing leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/commandes.hpp"
#include "client_boucle.hpp"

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

json snapshot(int enregistrements) {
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
  return {{"app_nom", "MIRELO Cap Solveo"},
          {"app_version", "1.0.1"},
          {"identifiant_paquet", "com.mirelo.bench"},
          {"structure", {{"nomOrganisme", "Banc d'essai"}}},
          {"comptes",
           {{{"id", "c-bench"},
             {"identifiant", "bench"},
             {"nom_complet", "Banc d'essai"},
             {"role", "gestionnaire"},
             {"sel_hex", "00"},
             {"pin_hash_hex", PIN},
             {"mot_de_passe_hash_hex", ""},
             {"actif", true},
             {"premier_acces", false}}}},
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

std::string connexion(std::uint16_t port) {
  const auto r = echanger(port, requete("POST", "/api/wifi/login", json{{"identifiant", "bench"}, {"pin_hash_hex", PIN}}.dump()));
  return r.code == 200 ? json::parse(r.corps).value("token", "") : "";
}

void mesurer() {
  auto ctx = contexte();
  const std::string gros = snapshot(10000).dump();
  const std::uint16_t port = demarrer(ctx, snapshot(1).dump());

  std::vector<double> pousses;
  for (int i = 0; i < 5; ++i) {
    const auto debut = Horloge::now();
    if (!mirelo::invoquer("maj_snapshot_wifi", {{"snapshotJson", gros}}, ctx).ok) std::exit(1);
    pousses.push_back(ms(Horloge::now() - debut));
  }
  std::printf("lan_snapshot_push_10000_records: %.1f ms\n", mediane(pousses));
  std::vector<double> analyses;  // the JSON parse alone, part of the push
  for (int i = 0; i < 5; ++i) {
    const auto debut = Horloge::now();
    const auto analyse = nlohmann::ordered_json::parse(gros);
    analyses.push_back(ms(Horloge::now() - debut));
  }
  std::printf("lan_snapshot_parse_only_10000_records: %.1f ms\n", mediane(analyses));

  // The first read after a push writes the new revision out; later reads of it reuse that text.
  const std::string jeton = connexion(port);
  std::vector<double> lectures;
  std::size_t taille = 0;
  for (int i = 0; i < 6; ++i) {
    const auto debut = Horloge::now();
    const auto lue = echanger(port, requete("GET", "/api/wifi/snapshot", "", jeton));
    lectures.push_back(ms(Horloge::now() - debut));
    if (lue.code != 200) std::exit(1);
    taille = lue.corps.size();
  }
  std::printf("lan_snapshot_get_first_after_push_10000_records: %.1f ms\n", lectures.front());
  lectures.erase(lectures.begin());
  std::printf("lan_snapshot_get_10000_records: %.1f ms\n", mediane(lectures));
  std::printf("lan_snapshot_get_size: %.2f MB\n", static_cast<double>(taille) / 1e6);

  // A fresh request while 200 connections sit idle (each holds a thread for up to 5 s).
  std::vector<double> seules, parmiInactives;
  for (int i = 0; i < 5; ++i) {
    const auto debut = Horloge::now();
    echanger(port, requete("GET", "/api/wifi/info"));
    seules.push_back(ms(Horloge::now() - debut));
  }
  std::vector<int> inactives;
  for (int i = 0; i < 200; ++i) {
    const int s = connecter(port);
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
        if (echanger(port, requete("POST", "/api/wifi/mutate", corps.dump(), jetons[c])).code == 200)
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
  mirelo::invoquer("arreter_serveur_wifi", {}, ctx);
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
  if (mode == "mesurer" && argc == 2) {
    mesurer();
    return 0;
  }
  std::fprintf(stderr, "usage: mirelo_bench_lan servir FICHIER | mesurer\n");
  return 2;
}
