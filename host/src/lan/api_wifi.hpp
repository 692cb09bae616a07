// The LAN API over the shared state: endpoints, sessions, snapshot pushes,
// pulls and revocations. Every function here expects the caller to hold the
// state lock; none does I/O (the clock, tokens and the state file come through
// ServicesLan).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lan/etat_serveur_wifi.hpp"
#include "lan/http.hpp"

namespace mirelo {

// True when the method and the decoded path name an endpoint (both exact).
bool estRouteApi(std::string_view methode, std::string_view chemin);

// The largest body the endpoint takes; a longer one gets 413.
std::uint64_t tailleMaxCorpsApi(std::string_view chemin);

// An endpoint's body, parsed without the state lock held: the object it holds, an empty
// object for anything else or nesting too deep, nullopt past the value or key limits (413).
std::optional<nlohmann::ordered_json> lireCorpsApi(std::string_view corps);

// Answers an endpoint request (estRouteApi holds) with its body already parsed. Lock-outs,
// floods refused and failed state-file writes are noted in the journal when there is one.
ReponseHttp traiterApi(EtatServeurWifi& etat, const RequeteHttp& requete, const nlohmann::ordered_json& corps,
                       ServicesLan& services, JournalServeurWifi* journal = nullptr);
// Operations answered together, each with its body already parsed: applied in turn, then
// the state file is written once for all of them. An acceptance (or a conflict, which shows
// data of the group) is answered only once that write is on disk; when it fails, every
// operation of the group is taken back and answered 503.
struct OperationGroupee {
  const RequeteHttp* requete;
  const nlohmann::ordered_json* corps;
  ReponseHttp reponse;
};
void traiterOperationsGroupees(EtatServeurWifi& etat, std::vector<OperationGroupee>& operations,
                               ServicesLan& services, JournalServeurWifi* journal = nullptr);
// The same, reading the body first: for callers that do not mind holding the lock meanwhile.
ReponseHttp traiterApi(EtatServeurWifi& etat, const RequeteHttp& requete, ServicesLan& services,
                       JournalServeurWifi* journal = nullptr);

// Takes the snapshot by value: callers move a parsed snapshot in and its tables are not copied.
// `octetsTexte` is the length of the text it was parsed from, the measure of the data it holds.
void appliquerSnapshot(EtatServeurWifi& etat, nlohmann::ordered_json snapshot, std::uint64_t octetsTexte = 0);
// The same for a push read by lireSnapshotPousse. Answers the tables it replaced, so that the
// caller frees them after letting the lock go.
TablesWifi appliquerSnapshotPousse(EtatServeurWifi& etat, SnapshotPousse pousse);

// The owner's own copy of a few records, without a full snapshot: `operations` upserts (whole
// records) and deletes as collaborators send them, `tombstones` the owner's whole list when present.
void appliquerFichesProprietaire(EtatServeurWifi& etat, const nlohmann::ordered_json& delta);

// The status object; `actif` is the server's running flag.
nlohmann::ordered_json objetStatut(const EtatServeurWifi& etat, bool actif, std::uint64_t maintenantMs);

// The pull result; empties the pending operations and clears the change flags it reports.
// The caller writes the state file when operations were handed, so that none is handed twice.
nlohmann::ordered_json tirerMutations(EtatServeurWifi& etat, std::uint64_t maintenantMs);

void revoquerSession(EtatServeurWifi& etat, std::string_view token);

// The state file: what is written, and how a read file is merged at start ("" when
// there is none or it cannot be read). The first merge of the process also takes
// back the operations that were accepted but not pulled before it ended.
std::string contenuFichierEtat(const EtatServeurWifi& etat);
void fusionnerFichierEtat(EtatServeurWifi& etat, std::string_view contenu, std::uint64_t maintenantMs);

// Equal non-empty texts of equal length, compared in a time that does not depend on where they differ.
bool egauxTempsConstant(std::string_view a, std::string_view b);

}  // namespace mirelo
