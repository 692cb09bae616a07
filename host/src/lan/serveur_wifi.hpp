// The LAN server's sockets and threads: start, stop and status. One event-loop thread per
// start owns every socket (accepting, reading, writing, timeouts) and answers what needs no
// state (the UI files, refusals); a few worker threads answer API requests. At most 16 connections per peer address and 1,024 in all:
// past the total, the oldest connection without a complete request of the address that
// holds the most is closed for the new one. A request has 10 s for its headers, 30 s in all
// and 5 s between reads; its answer 30 s and one more second per 32 KiB. The rules live
// elsewhere (lan/http.hpp reads and routes, lan/api_wifi.hpp answers the API).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "assets/actifs.hpp"
#include "lan/etat_serveur_wifi.hpp"
#include "lan/http.hpp"

namespace mirelo {

// What the server takes from the outside world; tests inject their own.
struct EnvironnementWifi {
  std::function<std::uint64_t()> maintenantMs;            // ms since 1970-01-01 UTC
  std::function<std::string()> nouveauJeton;             // 64 lower-case hex characters
  std::function<std::string()> adresseLan;               // the address shown to the owner
  std::function<std::filesystem::path()> dossierDonnees;  // holds the state file's folder
};

// The system clock, the system random source, the UDP probe and the application data folder.
EnvironnementWifi environnementWifiSysteme();

inline constexpr std::uint16_t PORT_WIFI_DEFAUT = 47820;

struct ResultatDemarrage {
  bool ok = false;
  std::string texte;  // the status JSON text, or the French error text
};

// Applies the snapshot (when it parses) and merges the state file, then, unless
// already running, listens on 0.0.0.0 (port, port + 1, … then a system port).
ResultatDemarrage demarrerServeurWifi(RuntimeWifi& runtime, TableActifs actifs, const EnvironnementWifi& env,
                                      std::uint16_t port, std::string_view snapshotJson);

// Clears the running flag and waits (2 s at most) for the listener to close its socket, which
// it does within one poll.
void arreterServeurWifi(RuntimeWifi& runtime);

// The status object as JSON text.
std::string statutServeurWifi(RuntimeWifi& runtime, const EnvironnementWifi& env);

// Writes the state file for the state's package (the caller holds the lock); false when it is not on disk.
bool sauverFichierEtat(const EnvironnementWifi& env, const EtatServeurWifi& etat);

}  // namespace mirelo
