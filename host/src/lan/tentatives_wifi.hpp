// Guessing is slowed, per peer address: failed logins lock one account for one address,
// an address that fails on many accounts or sends many wrong invitation codes is refused
// for a while, and salt reads and logins with an unknown identifier are limited in rate,
// so that accounts cannot be listed quickly. What the owner should see goes to the
// server's journal. Every function expects the caller to hold the state lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lan/etat_serveur_wifi.hpp"
#include "lan/http.hpp"

namespace mirelo::wifi {

// 429 "Trop de tentatives…" with Retry-After, until the given time.
ReponseHttp tropDeTentatives(std::uint64_t bloqueJusquaMs, std::uint64_t maintenantMs);

// Logins: the 429 to answer before the account is looked at (the address failed on too many
// accounts), then once it is known (this account is locked for this address); nullopt: go on.
std::optional<ReponseHttp> refusLoginAdresse(const EtatServeurWifi& etat, const std::string& adresse,
                                             std::uint64_t maintenantMs);
std::optional<ReponseHttp> refusLoginCompte(const EtatServeurWifi& etat, const std::string& identifiant,
                                            const std::string& adresse, std::uint64_t maintenantMs);
void noterEchecLogin(EtatServeurWifi& etat, const std::string& identifiant, const std::string& adresse,
                     std::uint64_t maintenantMs, JournalServeurWifi* journal);
void oublierEchecsLogin(EtatServeurWifi& etat, const std::string& identifiant, const std::string& adresse);

// Joins: the 429 while the address is refused for wrong codes, and the count of a wrong one.
std::optional<ReponseHttp> refusAdhesion(const EtatServeurWifi& etat, const std::string& adresse,
                                         std::uint64_t maintenantMs);
void noterCodeFaux(EtatServeurWifi& etat, const std::string& adresse, std::uint64_t maintenantMs,
                   JournalServeurWifi* journal);

// Takes one request from the address's allowance of salt reads and unknown identifiers
// (10 a second, in bursts of 30); the 429 when none is left.
std::optional<ReponseHttp> limiterDemandes(EtatServeurWifi& etat, const std::string& adresse,
                                           std::uint64_t maintenantMs, JournalServeurWifi* journal);

// Operations refused because the state file could not be written: noted at most once a minute.
void noterNonEnregistrees(EtatServeurWifi& etat, std::uint64_t nombre, std::uint64_t maintenantMs,
                          JournalServeurWifi* journal);

}  // namespace mirelo::wifi
