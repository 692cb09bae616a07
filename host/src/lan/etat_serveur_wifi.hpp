// State of the LAN sharing server, one per process, kept for the life of the
// process (stopping the server does not clear it).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirelo {

struct EtatServeurWifi {
  std::string app_nom = "MIRELO";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.mirelo.app";
  std::vector<nlohmann::ordered_json> comptes;
  std::vector<nlohmann::ordered_json> invitations;
  std::vector<nlohmann::ordered_json> tombstones;
  std::vector<nlohmann::ordered_json> sessions;
  std::vector<nlohmann::ordered_json> mutations;
  std::vector<std::string> applied_op_uuids;
  std::string ip = "127.0.0.1";
  nlohmann::ordered_json structure = nullptr;
  nlohmann::ordered_json tables = nlohmann::ordered_json::object();
  std::uint64_t revision = 0;
  std::uint16_t port = 47820;
  bool comptes_modifies = false;
  bool invitations_modifiees = false;
};

// The state with its single lock, and the server's running flag beside it; both
// are shared between the command side and the server threads.
struct EtatPartage {
  std::mutex verrou;
  EtatServeurWifi etat;
};

struct RuntimeWifi {
  std::shared_ptr<EtatPartage> etat = std::make_shared<EtatPartage>();
  std::shared_ptr<std::atomic<bool>> enMarche = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace mirelo
