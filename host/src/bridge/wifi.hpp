// The host commands that drive the LAN server: start, stop, status, snapshot
// push, pull of the collaborators' operations, revocation of a session and the
// server's events.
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
// The server's recent events (lock-outs, floods refused, failed writes, revocations, starts
// and stops) as a JSON list, oldest first.
ResultatCommande journalServeurWifiCommande(ContexteCommandes& ctx);

}  // namespace mirelo
