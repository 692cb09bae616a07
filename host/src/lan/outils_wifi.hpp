// Helpers shared by the LAN API files: tolerant reading of JSON values (a value
// of the wrong type counts as absent), texts, times and the session rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lan/etat_serveur_wifi.hpp"

namespace mirelo::wifi {

using Json = nlohmann::ordered_json;

inline constexpr std::uint64_t DUREE_SESSION_MS = 86'400'000;
inline constexpr std::uint64_t INACTIVITE_MAX_MS = 300'000;

// The text under `cle`, "" when the value is not an object or the key holds no text.
std::string texte(const Json& objet, const char* cle);
// True only for the boolean true.
bool estVrai(const Json& objet, const char* cle);
// A non-negative integer under `cle`.
std::optional<std::uint64_t> entier(const Json& objet, const char* cle);

std::string sansEspaces(std::string_view texte);  // ASCII white space trimmed at both ends
std::string minuscules(std::string_view texte);   // ASCII and Latin letters (up to U+017F)
std::string texteIso(std::uint64_t ms);           // "AAAA-MM-JJThh:mm:ss.mmmZ"

// Raises the revision by one; it saturates rather than wrapping back to 0.
void augmenterRevision(EtatServeurWifi& etat);

Json* compteParId(EtatServeurWifi& etat, std::string_view id);
// The account without its salt and digests.
Json vuePublique(const Json& compte);

// The sessions neither revoked, expired nor idle. A session is kept with the
// digest of its token; it is listed with that digest as `token`, the handle by
// which the owner revokes it.
Json sessionsActives(const EtatServeurWifi& etat, std::uint64_t maintenantMs);

// Drops the sessions that can no longer let anyone in (revoked, expired or idle),
// so that neither memory nor the state file grows with every login.
void purgerSessions(EtatServeurWifi& etat, std::uint64_t maintenantMs);

// The account of the session named by the bearer token, or the French refusal (401).
struct ControleSession {
  Json* compte = nullptr;
  std::string erreur;
};
// True when the bearer token would pass verifierSession now; changes nothing, so that a
// request can be judged from its headers before its body is read.
bool sessionOuverte(const EtatServeurWifi& etat, const std::optional<std::string>& jeton, std::uint64_t maintenantMs);
ControleSession verifierSession(EtatServeurWifi& etat, const std::optional<std::string>& jeton,
                                std::uint64_t maintenantMs);

}  // namespace mirelo::wifi
