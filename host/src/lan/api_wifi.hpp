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

// The largest body of a request without a valid session, whatever its endpoint: the server
// holds a longer one to it until the bearer token is checked, before reading it.
inline constexpr std::uint64_t TAILLE_MAX_CORPS_SANS_SESSION = 16 * 1024;

// The largest body the endpoint takes; a longer one gets 413.
std::uint64_t tailleMaxCorpsApi(std::string_view chemin);

// An endpoint's body, parsed without the state lock held: the object it holds, an empty
// object for anything else or nesting too deep, nullopt past the value or key limits (413).
std::optional<nlohmann::ordered_json> lireCorpsApi(std::string_view corps);

// Answers an endpoint request (estRouteApi holds) with its body already parsed. The answer may
// leave work in `aFinir`, for the caller to run once it has let the state lock go. Lock-outs,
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
// The same, reading the body first and finishing the answer: for callers that do not mind
// holding the lock meanwhile.
ReponseHttp traiterApi(EtatServeurWifi& etat, const RequeteHttp& requete, ServicesLan& services,
                       JournalServeurWifi* journal = nullptr);

// GET /api/wifi/snapshot for the account of a checked session. Its shared parts are written
// out and compressed by the answer's `aFinir`, which the caller runs after letting the lock go.
ReponseHttp lireSnapshot(EtatServeurWifi& etat, const nlohmann::ordered_json& compte, const RequeteHttp& requete,
                         ServicesLan& services);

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

// The pull result: every pending operation, oldest first, and `curseur`, the number of the
// last one; it clears the change flags it reports. Operations stay pending (in memory and in
// the state file) until a later pull acknowledges that number, after the owner has stored them:
// a pull lost on the way, or a crash before the owner's commit, loses nothing. This one
// acknowledges nothing and writes nothing.
nlohmann::ordered_json tirerMutations(EtatServeurWifi& etat, std::uint64_t maintenantMs);
// The same after dropping the operations up to `acquitter` (when given), as far as a pull of
// this process handed them; the state file is written then, and when that write fails they
// stay pending and are handed again.
nlohmann::ordered_json tirerMutations(EtatServeurWifi& etat, std::optional<std::uint64_t> acquitter,
                                      ServicesLan& services);

// Marks the session named by its token or its digest revoked; false when no live one was.
bool revoquerSession(EtatServeurWifi& etat, std::string_view token);
// The same, written to the state file when a session was revoked: when the file cannot be
// written, the sessions are left as they were and the answer is false.
bool revoquerSessionDurablement(EtatServeurWifi& etat, std::string_view token, ServicesLan& services);
// The message the owner and collaborators see when a change could not be written to disk.
inline constexpr const char* MESSAGE_ENREGISTREMENT_IMPOSSIBLE = "Enregistrement impossible sur l'appareil maître.";

// The state file: what is written, and how a read file is merged at start ("" when
// there is none or it cannot be read). The first merge of the process also takes
// back the operations that were accepted but not pulled before it ended.
std::string contenuFichierEtat(const EtatServeurWifi& etat);
void fusionnerFichierEtat(EtatServeurWifi& etat, std::string_view contenu, std::uint64_t maintenantMs);

// Equal non-empty texts of equal length, compared in a time that does not depend on where they differ.
bool egauxTempsConstant(std::string_view a, std::string_view b);

}  // namespace mirelo
