// The host commands that drive the LAN server: start, stop, status, snapshot
// push, pull of the collaborators' operations and revocation of a session.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "bridge/commandes.hpp"

namespace mirelo {

ResultatCommande demarrerServeurWifiCommande(ContexteCommandes& ctx, std::uint16_t port, std::string_view snapshotJson);
ResultatCommande arreterServeurWifiCommande(ContexteCommandes& ctx);
ResultatCommande etatServeurWifiCommande(ContexteCommandes& ctx);
ResultatCommande majSnapshotWifiCommande(ContexteCommandes& ctx, std::string_view snapshotJson);
// A few records the owner just wrote, applied over the server's copy (see appliquerFichesProprietaire).
ResultatCommande majFichesWifiCommande(ContexteCommandes& ctx, std::string_view deltaJson);
// Hands the pending operations after acknowledging those up to `acquitter`, when given.
ResultatCommande tirerMutationsWifiCommande(ContexteCommandes& ctx, std::optional<std::uint64_t> acquitter);
ResultatCommande revoquerSessionWifiCommande(ContexteCommandes& ctx, std::string_view token);

}  // namespace mirelo
