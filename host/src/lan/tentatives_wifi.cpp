/*
 * Keeps per-address failure counts and rate buckets in `etat.tentatives` and turns them into 429
 * answers. Each `refus…` function only reads the state and answers 429 while a lock time lies
 * ahead of now; each `noter…` function records one failure and sets that lock time once a
 * threshold is reached; `limiterDemandes` both takes a request and refuses it. The maps gain one
 * entry per new key, and `entreeSuivie` prunes the forgettable ones whenever a new key arrives
 * while 1024 or more are kept. Journal notes pass through `noter`, and repeated refusals are
 * grouped by `aSignaler` into at most one note a minute.
 */
#include "lan/tentatives_wifi.hpp"

#include <algorithm>
#include <utility>

namespace mirelo::wifi {

namespace {

// 30 s after the fifth failure of an account from an address, doubling with each further
// one, at most 15 minutes.
constexpr std::uint32_t ECHECS_AVANT_BLOCAGE = 5;
// With the doubling below: 5th failure 30 s, 6th 60 s, 7th 120 s, 8th 240 s, 9th 480 s, 10th and
// later 960 s capped to 15 min.
constexpr std::uint64_t PREMIER_BLOCAGE_MS = 30'000;
constexpr std::uint64_t BLOCAGE_MAX_MS = 900'000;
// An address refused for 15 minutes after failing on more than 20 accounts, or after 10
// wrong invitation codes, within 15 minutes.
constexpr std::size_t COMPTES_ECHOUES_AVANT_BLOCAGE = 21;
constexpr std::size_t CODES_FAUX_AVANT_BLOCAGE = 10;
// One window serves both the per-address account count and the wrong invitation codes.
constexpr std::uint64_t FENETRE_MS = 900'000;
constexpr std::uint64_t BLOCAGE_ADRESSE_MS = 900'000;
// Salt reads and unknown identifiers: one every 100 ms, 30 at once.
constexpr std::uint64_t INTERVALLE_DEMANDES_MS = 100;
// The burst is held as time ahead of now: 30 intervals of 100 ms is 3000 ms.
constexpr std::uint64_t RAFALE_DEMANDES_MS = 30 * INTERVALLE_DEMANDES_MS;
// The shortest gap between two journal notes of refusals; a bucket is also kept this long after
// its last note.
constexpr std::uint64_t SIGNALEMENT_MS = 60'000;
// Past this many entries in a map, those with nothing left to count are forgotten.
constexpr std::size_t ENTREES_SUIVIES_AVANT_MENAGE = 1024;

using Tentatives = EtatServeurWifi::Tentatives;

// Without a journal the event is dropped silently.
void noter(JournalServeurWifi* journal, std::uint64_t maintenantMs, const char* type, const std::string& adresse,
           const std::string& compte, std::string detail) {
  if (journal != nullptr) journal->noter({maintenantMs, type, adresse, compte, std::move(detail)});
}

// The entry under `cle`; a new one is added after forgetting, when many are kept, those
// that `oubliable` says have nothing left to count.
template <class Carte, class Oubliable>
typename Carte::mapped_type& entreeSuivie(Carte& carte, const typename Carte::key_type& cle, Oubliable oubliable) {
  // Pruning runs only before adding a new key, and before `carte[cle]`, so the reference returned
  // is never invalidated by the erase; if nothing is forgettable the map still grows past the
  // threshold.
  if (carte.size() >= ENTREES_SUIVIES_AVANT_MENAGE && !carte.contains(cle))
    std::erase_if(carte, [&](const auto& element) { return oubliable(element.second); });
  return carte[cle];
}

// Truncates: 90 000 ms gives "1 min", 30 000 ms gives "30 s", 900 000 ms gives "15 min".
std::string duree(std::uint64_t ms) {
  return ms < 60'000 ? std::to_string(ms / 1000) + " s" : std::to_string(ms / 60'000) + " min";
}

// The refusals to note now, once a minute at most: how many since the last note, and over
// how many minutes (0 for the first note).
struct ASignaler {
  std::uint64_t nombre, minutes;
};
// `dernierMs == 0` means no note yet, so the first refusal is noted at once with 0 minutes.
// Example: last note at 60 000, refusals pile up, a call at 185 000 returns them all with (185 000
// − 60 000) / 60 000 = 2 minutes.
std::optional<ASignaler> aSignaler(EtatServeurWifi::Signalement& s, std::uint64_t nombre,
                                   std::uint64_t maintenantMs) {
  s.nonSignales += nombre;
  if (s.dernierMs != 0 && maintenantMs < s.dernierMs + SIGNALEMENT_MS) return std::nullopt;
  const ASignaler r{s.nonSignales, s.dernierMs == 0 ? 0 : (maintenantMs - s.dernierMs) / SIGNALEMENT_MS};
  // Restarts the period from now with nothing pending.
  s = {maintenantMs, 0};
  return r;
}

// Empty for the first note, whose minutes are 0.
std::string enMinutes(const ASignaler& s) {
  return s.minutes == 0 ? "" : " en " + std::to_string(s.minutes) + " min";
}

}  // namespace

ReponseHttp tropDeTentatives(std::uint64_t bloqueJusquaMs, std::uint64_t maintenantMs) {
  // Rounded up to whole seconds: 1 ms left gives 1 s. Callers pass a lock time ahead of now, since
  // the subtraction is unsigned.
  const std::uint64_t secondes = (bloqueJusquaMs - maintenantMs + 999) / 1000;
  ReponseHttp reponse = reponseJson(
      429, nlohmann::ordered_json{
               {"ok", false}, {"erreur", "Trop de tentatives. Réessayez dans " + std::to_string(secondes) + " secondes."}});
  // The Retry-After value matches the seconds in the message.
  reponse.reessayerApresS = static_cast<std::uint32_t>(secondes);
  return reponse;
}

std::optional<ReponseHttp> refusLoginAdresse(const EtatServeurWifi& etat, const std::string& adresse,
                                             std::uint64_t maintenantMs) {
  const auto& parAdresse = etat.tentatives.comptesParAdresse;
  const auto it = parAdresse.find(adresse);
  // A lock ends at `bloqueJusquaMs` itself: equal to now is no longer refused.
  if (it == parAdresse.end() || it->second.bloqueJusquaMs <= maintenantMs) return std::nullopt;
  return tropDeTentatives(it->second.bloqueJusquaMs, maintenantMs);
}

std::optional<ReponseHttp> refusLoginCompte(const EtatServeurWifi& etat, const std::string& identifiant,
                                            const std::string& adresse, std::uint64_t maintenantMs) {
  // Keyed by the pair, so the same account from another address is not affected.
  const auto it = etat.tentatives.logins.find({identifiant, adresse});
  if (it == etat.tentatives.logins.end() || it->second.bloqueJusquaMs <= maintenantMs) return std::nullopt;
  return tropDeTentatives(it->second.bloqueJusquaMs, maintenantMs);
}

void noterEchecLogin(EtatServeurWifi& etat, const std::string& identifiant, const std::string& adresse,
                     std::uint64_t maintenantMs, JournalServeurWifi* journal) {
  auto& tentatives = etat.tentatives;
  // Forgotten once its lock is over and its last failure older than the longest lock.
  auto& essais = entreeSuivie(tentatives.logins, {identifiant, adresse}, [&](const Tentatives::ParCompte& e) {
    return e.bloqueJusquaMs <= maintenantMs && e.dernierEchecMs + BLOCAGE_MAX_MS <= maintenantMs;
  });
  essais.dernierEchecMs = maintenantMs;
  // The count is not reset when a lock ends: unless the entry is forgotten or `oublierEchecsLogin`
  // erases it, every failure after the fifth locks again at once, for longer.
  if (++essais.echecs >= ECHECS_AVANT_BLOCAGE) {
    // Capped at 5 so the shift stays small: 30 000 << 5 = 960 000, then cut to 900 000.
    const std::uint32_t doublements = std::min<std::uint32_t>(essais.echecs - ECHECS_AVANT_BLOCAGE, 5);
    const std::uint64_t attente = std::min(PREMIER_BLOCAGE_MS << doublements, BLOCAGE_MAX_MS);
    essais.bloqueJusquaMs = maintenantMs + attente;
    noter(journal, maintenantMs, "blocage", adresse, identifiant,
          "Connexion refusée " + duree(attente) + " après " + std::to_string(essais.echecs) + " échecs");
  }

  // A failure counts while it is less than 15 minutes old.
  const auto dansLaFenetre = [&](const auto& echec) { return echec.second + FENETRE_MS > maintenantMs; };
  auto& comptes = entreeSuivie(tentatives.comptesParAdresse, adresse, [&](const Tentatives::ComptesEchoues& e) {
    return e.bloqueJusquaMs <= maintenantMs && std::none_of(e.dernierEchecMs.begin(), e.dernierEchecMs.end(), dansLaFenetre);
  });
  // Stale accounts go first, so the size counts only accounts that failed within the window; one
  // account failing many times counts once.
  std::erase_if(comptes.dernierEchecMs, [&](const auto& echec) { return !dansLaFenetre(echec); });
  comptes.dernierEchecMs[identifiant] = maintenantMs;
  // The 21st distinct account within the window refuses the address.
  if (comptes.dernierEchecMs.size() < COMPTES_ECHOUES_AVANT_BLOCAGE) return;
  // Cleared so that counting starts afresh once the address lock ends.
  comptes.dernierEchecMs.clear();
  comptes.bloqueJusquaMs = maintenantMs + BLOCAGE_ADRESSE_MS;
  noter(journal, maintenantMs, "blocage", adresse, "",
        "Échecs de connexion sur " + std::to_string(COMPTES_ECHOUES_AVANT_BLOCAGE) + " comptes : adresse refusée " +
            duree(BLOCAGE_ADRESSE_MS));
}

// Only the per-account lock is lifted; the address's record of failed accounts stays.
void oublierEchecsLogin(EtatServeurWifi& etat, const std::string& identifiant, const std::string& adresse) {
  etat.tentatives.logins.erase({identifiant, adresse});
}

std::optional<ReponseHttp> refusAdhesion(const EtatServeurWifi& etat, const std::string& adresse,
                                         std::uint64_t maintenantMs) {
  const auto it = etat.tentatives.adhesions.find(adresse);
  if (it == etat.tentatives.adhesions.end() || it->second.bloqueJusquaMs <= maintenantMs) return std::nullopt;
  return tropDeTentatives(it->second.bloqueJusquaMs, maintenantMs);
}

void noterCodeFaux(EtatServeurWifi& etat, const std::string& adresse, std::uint64_t maintenantMs,
                   JournalServeurWifi* journal) {
  // A wrong code stops counting once it is 15 minutes old or more.
  const auto horsFenetre = [&](std::uint64_t t) { return t + FENETRE_MS <= maintenantMs; };
  auto& essais = entreeSuivie(etat.tentatives.adhesions, adresse, [&](const Tentatives::ParAdresse& e) {
    return e.bloqueJusquaMs <= maintenantMs && std::all_of(e.codesFauxMs.begin(), e.codesFauxMs.end(), horsFenetre);
  });
  std::erase_if(essais.codesFauxMs, horsFenetre);
  essais.codesFauxMs.push_back(maintenantMs);
  // The 10th wrong code within 15 minutes refuses the address.
  if (essais.codesFauxMs.size() < CODES_FAUX_AVANT_BLOCAGE) return;
  essais.bloqueJusquaMs = maintenantMs + BLOCAGE_ADRESSE_MS;
  essais.codesFauxMs.clear();
  noter(journal, maintenantMs, "blocage", adresse, "",
        std::to_string(CODES_FAUX_AVANT_BLOCAGE) + " codes d'invitation faux : adresse refusée " +
            duree(BLOCAGE_ADRESSE_MS));
}

// A token bucket kept as the time it is full again: each request moves that time 100 ms
// further, and is refused when it would then lie more than the burst of 30 ahead.
std::optional<ReponseHttp> limiterDemandes(EtatServeurWifi& etat, const std::string& adresse,
                                           std::uint64_t maintenantMs, JournalServeurWifi* journal) {
  // Forgettable once the bucket is full again and no refusal period is still open for its journal
  // note.
  auto& seau = entreeSuivie(etat.tentatives.demandes, adresse, [&](const Tentatives::Seau& s) {
    return s.pleinAMs <= maintenantMs && s.refus.dernierMs + SIGNALEMENT_MS <= maintenantMs;
  });
  // Example: an idle bucket gives now + 100; thirty requests at one instant leave `pleinAMs` at
  // now + 3000; the 31st gives now + 3100, past the burst, and is refused without moving
  // `pleinAMs`.
  const std::uint64_t plein = std::max(seau.pleinAMs, maintenantMs) + INTERVALLE_DEMANDES_MS;
  if (plein - maintenantMs <= RAFALE_DEMANDES_MS) {
    seau.pleinAMs = plein;
    return std::nullopt;
  }
  if (const auto s = aSignaler(seau.refus, 1, maintenantMs))
    noter(journal, maintenantMs, "saturation", adresse, "",
          std::to_string(s->nombre) + (s->nombre == 1 ? " demande d'identifiant refusée" : " demandes d'identifiant refusées") +
              enMinutes(*s) + " : plus de 10 par seconde");
  // The time at which this request would fit: 100 ms ahead in the example, answered as 1 s.
  return tropDeTentatives(plein - RAFALE_DEMANDES_MS, maintenantMs);
}

void noterNonEnregistrees(EtatServeurWifi& etat, std::uint64_t nombre, std::uint64_t maintenantMs,
                          JournalServeurWifi* journal) {
  // A batch of `nombre` refusals is added at once to the pending count.
  if (const auto s = aSignaler(etat.nonEnregistrees, nombre, maintenantMs))
    noter(journal, maintenantMs, "indisponible", "", "",
          "Fichier d'état non écrit : " + std::to_string(s->nombre) +
              (s->nombre == 1 ? " opération refusée" : " opérations refusées") + enMinutes(*s));
}

}  // namespace mirelo::wifi
