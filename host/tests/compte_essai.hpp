// The server state the live-server tests start from: one active "gestionnaire"
// account, awa, whose PIN and password digests are PIN and MDP.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mirelo::essai {

inline const std::string PIN = std::string(64, 'a');
inline const std::string MDP = std::string(64, 'b');

inline nlohmann::json snapshotAvecCompte() {
  return {{"app_nom", "MIRELO Cap Solveo"},
          {"identifiant_paquet", "com.mirelo.cap.solveo"},
          {"structure", {{"nomOrganisme", "Atelier Test"}}},
          {"comptes",
           {{{"id", "c-awa"},
             {"identifiant", "awa"},
             {"nom_complet", "Awa Diallo"},
             {"role", "gestionnaire"},
             {"sel_hex", "00112233"},
             {"pin_hash_hex", PIN},
             {"mot_de_passe_hash_hex", MDP},
             {"actif", true},
             {"premier_acces", false}}}},
          {"invitations", nlohmann::json::array()},
          {"tables", {{"projets_vie", nlohmann::json::array()}}},
          {"tombstones", nlohmann::json::array()}};
}

}  // namespace mirelo::essai
