// The LAN API over the shared state, without sockets: a fixed clock, numbered
// tokens and a counter of state-file writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "lan/api_wifi.hpp"
#include "lan/outils_wifi.hpp"
#include "lan/serveur_wifi.hpp"
#include "lan/sha256.hpp"

namespace mirelo {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::uint64_t T0 = 1'700'000'000'000;  // 2023-11-14T22:13:20.000Z

// Each account stores, and the benches send, these digests: SHA-256 hex of a prefix plus the
// identifiant. An account's PIN digest and password digest differ, which the ApiLogin refusals
// rely on when they send one in place of the other.
std::string pinDe(const std::string& identifiant) { return sha256Hex("pin:" + identifiant); }
std::string mdpDe(const std::string& identifiant) { return sha256Hex("mdp:" + identifiant); }

// The id is always "c-" plus the identifiant, which compteDe relies on. The salt is 32 hex
// characters, the size the first-access checks demand.
Json compte(const std::string& identifiant, const std::string& role, bool actif = true, bool premierAcces = false) {
  return {{"id", "c-" + identifiant},
          {"identifiant", identifiant},
          {"nom_complet", "Nom " + identifiant},
          {"role", role},
          {"sel_hex", std::string(32, '5')},
          {"pin_hash_hex", pinDe(identifiant)},
          {"mot_de_passe_hash_hex", mdpDe(identifiant)},
          {"actif", actif},
          {"premier_acces", premierAcces}};
}

Json invitation(const std::string& code, const std::string& identifiant, const std::string& statut,
                std::uint64_t expireLeMs) {
  return {{"code", code},
          {"collaborateur_id", "c-" + identifiant},
          {"identifiant", identifiant},
          {"expire_le_ms", expireLeMs},
          {"statut", statut}};
}

// The order of "comptes" matters: tests index [1] marie, [2] paul and [4] nina. René is inactive,
// nina is on her first access, and "élodie" carries a non-ASCII letter for the lower-casing
// checks. One record p1 sits at version 3 and one tombstone p9.
Json snapshotDeBase() {
  return {{"app_nom", "MIRELO Cap Solveo"},
          {"app_version", "1.0.1"},
          {"identifiant_paquet", "com.mirelo.cap_solveo"},
          {"structure", {{"nomOrganisme", "Atelier Kongo"}}},
          {"comptes",
           {compte("proprietaire", "proprietaire"), compte("marie", "gestionnaire"), compte("paul", "operateur"),
            compte("lea", "lecteur"), compte("nina", "operateur", true, true), compte("rene", "gestionnaire", false),
            compte("élodie", "gestionnaire")}},
          {"invitations", Json::array()},
          {"tables",
           {{"projets_vie",
             {{{"id", "p1"},
               {"titre", "Maison"},
               {"version_enregistrement", 3},
               {"cree_le", "2024-01-01T00:00:00.000Z"}}}}}},
          {"tombstones", {{{"table", "projets_vie"}, {"id", "p9"}, {"deleted_at", "x"}, {"deleted_by", "y"}}}}};
}

// For example, 1 gives 63 zeros then "1". The buffer holds 64 digits plus the terminator, and
// predictable tokens let answers be compared as text.
std::string jetonNumero(int n) {
  char texte[65];
  std::snprintf(texte, sizeof texte, "%064x", n);
  return texte;
}

// Holds the status, the body parsed and as raw text, and the retry delay in seconds.
struct Reponse {
  int code;
  Json json;
  std::string texte;
  std::uint32_t reessayerApresS = 0;
};

// A fake clock, numbered tokens and a write counter stand behind the services, so tests can move
// time and simulate a full disk.
struct Banc {
  EtatServeurWifi etat;
  std::uint64_t maintenant = T0;
  int jetonsDonnes = 0;
  int ecritures = 0;
  std::string adresse = "192.168.1.20";  // the peer of every request
  bool disquePlein = false;
  ServicesLan services;
  JournalServeurWifi journal;

  // The services' lambdas capture this, which is why copying is deleted below: a copy would keep
  // reading and counting on the original bench.
  Banc() {
    services.maintenantMs = [this] { return maintenant; };
    services.nouveauJeton = [this] { return jetonNumero(++jetonsDonnes); };
    // Every attempt is counted, including failed ones. disquePlein makes the write report failure
    // without changing anything else.
    services.ecrireFichierEtat = [this](const EtatServeurWifi&) {
      ++ecritures;
      return !disquePlein;
    };
    // The bench starts from the base snapshot, which leaves the revision at 1, as the info and
    // snapshot answers show.
    appliquerSnapshot(etat, snapshotDeBase());
  }
  Banc(const Banc&) = delete;

  Reponse appeler(const std::string& methode, const std::string& chemin, const std::string& corps = "",
                  std::optional<std::string> jeton = std::nullopt, const std::string& requete = "") {
    EXPECT_TRUE(estRouteApi(methode, chemin)) << chemin;
    // The positional fields are method, path, query, token and body, in the order 1020 also uses.
    RequeteHttp lue{methode, chemin, requete, jeton, corps};
    lue.adressePair = adresse;
    const ReponseHttp reponse = traiterApi(etat, lue, services, &journal);
    const std::string corps = corpsComplet(reponse);
    // Json::parse throws on a body that is not JSON, so every route called through appeler must
    // answer JSON.
    return {reponse.code, Json::parse(corps), corps, reponse.reessayerApresS};
  }
  Reponse poster(const std::string& chemin, const Json& corps, std::optional<std::string> jeton = std::nullopt) {
    return appeler("POST", chemin, corps.dump(), std::move(jeton));
  }
  Reponse lireSnapshot(const std::string& jeton) { return appeler("GET", "/api/wifi/snapshot", "", jeton); }
  Reponse muter(const std::string& jeton, const Json& corps) { return poster("/api/wifi/mutate", corps, jeton); }

  // A successful login answers 200. A failure is flagged by the EXPECT, and "" is then returned as
  // the token.
  std::string connecter(const std::string& identifiant) {
    const Reponse r = poster("/api/wifi/login", {{"identifiant", identifiant},
                                                 {"pin_hash_hex", pinDe(identifiant)},
                                                 {"mot_de_passe_hash_hex", mdpDe(identifiant)}});
    EXPECT_EQ(r.code, 200) << r.texte;
    return r.json.value("token", "");
  }
  // The result of compteParId is dereferenced without a check, so the account must exist under
  // "c-" plus that name. After 764 renames marie's id, compteDe("autre") is the way to reach the
  // record.
  Json& compteDe(const std::string& identifiant) { return *wifi::compteParId(etat, "c-" + identifiant); }
};

Json tablesDe(const Banc& banc) { return tablesEnJson(banc.etat.tables); }

Json refus(const std::string& message) { return {{"ok", false}, {"erreur", message}}; }

// The method is case-sensitive, the path must match exactly with no trailing slash, and a query is
// not part of the path, since the query travels separately.
TEST(ApiRoutes, MethodeEtCheminExacts) {
  const struct {
    const char* methode;
    const char* chemin;
    bool route;
  } cas[] = {
      {"GET", "/api/wifi/info", true},       {"GET", "/api/wifi/salt", true},
      {"POST", "/api/wifi/rejoindre", true}, {"POST", "/api/wifi/login", true},
      {"POST", "/api/wifi/logout", true},    {"GET", "/api/wifi/snapshot", true},
      {"POST", "/api/wifi/mutate", true},    {"GET", "/api/wifi/login", false},
      {"POST", "/api/wifi/info", false},     {"HEAD", "/api/wifi/info", false},
      {"get", "/api/wifi/info", false},      {"GET", "/api/wifi/info/", false},
      {"GET", "/API/wifi/info", false},      {"POST", "/api/wifi/mutate?x=1", false},
  };
  for (const auto& c : cas) EXPECT_EQ(estRouteApi(c.methode, c.chemin), c.route) << c.methode << " " << c.chemin;
}

// The exact text fixes key order. structure_nom falls back to "Mon Entreprise" when nomOrganisme
// is missing or not a string.
TEST(ApiInfo, NomDeLaStructureOuMonEntreprise) {
  Banc banc;
  EXPECT_EQ(banc.appeler("GET", "/api/wifi/info").texte,
            R"({"mode_principal":true,"app_nom":"MIRELO Cap Solveo","app_version":"1.0.1",)"
            R"("structure_nom":"Atelier Kongo","revision":1})");

  for (const Json& structure : {Json{{"nomOrganisme", 12}}, Json{{"ville", "Pointe-Noire"}}}) {
    appliquerSnapshot(banc.etat, {{"structure", structure}});
    EXPECT_EQ(banc.appeler("GET", "/api/wifi/info").json["structure_nom"], "Mon Entreprise") << structure.dump();
  }
  // A structure that is not an object leaves the previous one in place.
  appliquerSnapshot(banc.etat, {{"structure", "Autre"}, {"app_nom", 3}});
  EXPECT_EQ(banc.etat.structure, Json({{"ville", "Pointe-Noire"}}));
  EXPECT_EQ(banc.etat.app_nom, "MIRELO Cap Solveo");
}

TEST(ApiSel, LectureDeLaRequete) {
  Banc banc;
  const struct {
    const char* requete;
    int code;
  } cas[] = {
      {"identifiant=marie", 200},
      {"identifiant=%20MARIE+", 200},  // percent, plus as space, trimmed, lower-cased
      {"x=1&identifiant=Marie&y", 200},
      {"identifiant=%C3%89lodie", 200},  // "Élodie" finds "élodie"
      {"identifiant=marie&identifiant=zzz", 200},
      {"identifiant=zzz&identifiant=marie", 404},  // only the first part named identifiant counts
      {"Identifiant=marie", 404},
      {"identifiant2=marie", 404},
      {"identifiant", 404},
      {"", 404},
      {"identifiant=rene", 403},
  };
  // For each query the status shows how the identifiant part is found and decoded. René's account
  // exists but is inactive, hence 403 rather than 404.
  for (const auto& c : cas) {
    const Reponse r = banc.appeler("GET", "/api/wifi/salt", "", std::nullopt, c.requete);
    EXPECT_EQ(r.code, c.code) << c.requete;
  }
  EXPECT_EQ(banc.appeler("GET", "/api/wifi/salt", "", std::nullopt, "identifiant=nina").texte,
            R"({"ok":true,"sel_hex":"55555555555555555555555555555555","a_mot_de_passe":true,"premier_acces":true})");
  EXPECT_EQ(banc.appeler("GET", "/api/wifi/salt", "", std::nullopt, "identifiant=rene").json,
            refus("Ce compte a été révoqué par le Propriétaire."));
  // A request with no query at all is treated as an unknown identifiant.
  EXPECT_EQ(banc.appeler("GET", "/api/wifi/salt").json,
            refus("Identifiant collaborateur introuvable sur l'appareil maître."));

  // Wrong types count as absent: no salt, no password, not a first access.
  banc.compteDe("marie")["sel_hex"] = 5;
  banc.compteDe("marie")["mot_de_passe_hash_hex"] = "";
  banc.compteDe("marie")["premier_acces"] = "true";
  EXPECT_EQ(banc.appeler("GET", "/api/wifi/salt", "", std::nullopt, "identifiant=marie").texte,
            R"({"ok":true,"sel_hex":"","a_mot_de_passe":false,"premier_acces":false})");
}

// Inactivity allows 300,000 ms and each accepted request restarts the count. +299,999 passes and
// refreshes, a second +299,999 passes too, and +300,001 fails and marks the session revoked.
TEST(ApiSession, InactiviteEtDureeMaximale) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");

  banc.maintenant += 299'999;
  EXPECT_EQ(banc.lireSnapshot(jeton).code, 200);
  EXPECT_EQ(banc.etat.sessions[0]["derniere_activite_ms"], banc.maintenant);  // refreshed
  banc.maintenant += 299'999;
  EXPECT_EQ(banc.lireSnapshot(jeton).code, 200);

  banc.maintenant += 300'001;
  const Reponse inactive = banc.lireSnapshot(jeton);
  EXPECT_EQ(inactive.code, 401);
  EXPECT_EQ(inactive.json, refus("Session expirée après 5 minutes d'inactivité."));
  EXPECT_EQ(banc.etat.sessions[0]["revoquee"], true);
  // Once ended, a session stays ended with a generic message even when the clock goes back.
  banc.maintenant -= 300'001;  // even back in time, an expired session stays ended, and says why
  EXPECT_EQ(banc.lireSnapshot(jeton).json, refus("Session expirée. Reconnectez-vous."));

  // Kept alive every 4 minutes, a session ends 24 hours after its login.
  Banc jour;
  const std::string autre = jour.connecter("paul");
  // With 240,000 ms steps the loop makes 360 requests and stops exactly at T0 + 86,400,000. That
  // limit itself still passes, and one millisecond more ends the session.
  while (jour.maintenant + 240'000 <= T0 + 86'400'000) {
    jour.maintenant += 240'000;
    ASSERT_EQ(jour.lireSnapshot(autre).code, 200) << jour.maintenant - T0;
  }
  jour.maintenant = T0 + 86'400'000;
  EXPECT_EQ(jour.lireSnapshot(autre).code, 200);
  jour.maintenant += 1;
  EXPECT_EQ(jour.lireSnapshot(autre).json, refus("Session expirée (durée maximale de 24 heures atteinte)."));
  EXPECT_EQ(jour.etat.sessions[0]["revoquee"], true);
  EXPECT_EQ(jour.lireSnapshot(autre).json, refus("Session expirée. Reconnectez-vous."));
}

TEST(ApiSession, JetonsEtComptes) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  // An absent token and an empty one both count as missing. An unknown token, and a valid one with
  // its first character cut, are both unknown.
  EXPECT_EQ(banc.appeler("GET", "/api/wifi/snapshot").json, refus("Jeton de session manquant."));
  EXPECT_EQ(banc.lireSnapshot("").json, refus("Jeton de session manquant."));
  EXPECT_EQ(banc.lireSnapshot(jetonNumero(99)).json, refus("Session inconnue ou expirée."));
  EXPECT_EQ(banc.lireSnapshot(jeton.substr(1)).json, refus("Session inconnue ou expirée."));

  // The account disappears: refused, the session itself is kept.
  Json sauve = banc.compteDe("marie");
  banc.compteDe("marie")["id"] = "c-autre";
  EXPECT_EQ(banc.lireSnapshot(jeton).json, refus("Compte collaborateur introuvable."));
  EXPECT_EQ(objetStatut(banc.etat, true, banc.maintenant)["sessions"].size(), 1u);

  // The owner revokes the account: the next request is refused and ends the session, before any push.
  sauve["actif"] = false;
  banc.compteDe("autre") = sauve;
  EXPECT_EQ(banc.lireSnapshot(jeton).json, refus("Ce compte a été révoqué par le Propriétaire."));
  banc.compteDe("marie")["actif"] = true;
  EXPECT_EQ(banc.lireSnapshot(jeton).json, refus("Session révoquée par le Propriétaire."));

  // The request works with the account's current record, not the copy in the session.
  const std::string autre = banc.connecter("paul");
  banc.compteDe("paul")["role"] = "lecteur";
  EXPECT_EQ(banc.muter(autre, {{"type", "upsert"}}).code, 403);
  EXPECT_EQ(banc.etat.sessions.back()["role"], "operateur");
}

// A login drops sessions that are revoked or idle. Each loop pass opens marie's session and
// revokes it, so only lea's session and the last revoked marie remain: 2 in all.
TEST(ApiSession, UneConnexionOublieLesSessionsMortes) {
  Banc banc;
  const std::string revoquee = banc.connecter("marie");
  revoquerSession(banc.etat, revoquee);
  banc.connecter("paul");
  banc.maintenant += wifi::INACTIVITE_MAX_MS + 1;  // paul's session is now idle
  const std::string vivante = banc.connecter("lea");
  for (int i = 0; i < 50; ++i) revoquerSession(banc.etat, banc.connecter("marie"));
  ASSERT_EQ(banc.etat.sessions.size(), 2u);
  EXPECT_EQ(banc.etat.sessions[0]["identifiant"], "lea");
  EXPECT_EQ(banc.lireSnapshot(vivante).code, 200);
  // The dropped session's token digest is gone from the state file text too.
  EXPECT_EQ(contenuFichierEtat(banc.etat).find(sha256Hex(revoquee)), std::string::npos);
}

// Each account keeps at most 32 sessions. Marie's 34 logins drop her two oldest, so 32 plus paul's
// 1 makes 33, and the dropped tokens read as unknown.
TEST(ApiSession, TrenteDeuxSessionsVivantesParCompteAuPlus) {
  Banc banc;
  const std::string paul = banc.connecter("paul");
  std::vector<std::string> marie;
  for (int i = 0; i < 34; ++i) marie.push_back(banc.connecter("marie"));
  // Marie's two oldest go; paul keeps his, and the state file stays small whatever the logins.
  EXPECT_EQ(banc.etat.sessions.size(), 33u);
  for (int i = 0; i < 34; ++i) EXPECT_EQ(banc.lireSnapshot(marie[i]).code, i < 2 ? 401 : 200) << i;
  EXPECT_EQ(banc.lireSnapshot(marie[0]).json, refus("Session inconnue ou expirée."));
  EXPECT_EQ(banc.lireSnapshot(paul).code, 200);
}

// A push revokes sessions of accounts made inactive (marie) or removed (paul, at index 2). Lea's
// account is unchanged, so her session stays.
TEST(ApiSession, UnePousseeRevoqueLesComptesInactifsOuAbsents) {
  Banc banc;
  const std::string marie = banc.connecter("marie");
  const std::string paul = banc.connecter("paul");
  const std::string lea = banc.connecter("lea");
  Json snapshot = snapshotDeBase();
  snapshot["comptes"][1]["actif"] = false;  // marie
  snapshot["comptes"].erase(2);             // paul
  appliquerSnapshot(banc.etat, snapshot);
  EXPECT_EQ(banc.etat.sessions[0]["revoquee"], true);
  EXPECT_EQ(banc.etat.sessions[1]["revoquee"], true);
  EXPECT_EQ(banc.etat.sessions[2]["revoquee"], false);
  EXPECT_EQ(banc.lireSnapshot(marie).json, refus("Session révoquée par le Propriétaire."));
  EXPECT_EQ(banc.lireSnapshot(lea).code, 200);
}

// p1 is stored at version 3. A conflict occurs only when base_version is an unsigned integer below
// it, unless force is true. Otherwise the new version is the larger of base and stored plus one,
// so 7 gives 8, and it saturates at UINT64_MAX. Base values that are not integers, and -1, are
// ignored.
TEST(ApiMutation, VersionsEtConflits) {
  const struct {
    Json baseVersion;  // null: absent
    bool force;
    int code;
    std::uint64_t versionStockee;
  } cas[] = {
      {2, false, 409, 3},  {2, true, 200, 4},        {3, false, 200, 4},
      {7, false, 200, 8},  {nullptr, false, 200, 4}, {"7", false, 200, 4},
      {-1, false, 200, 4}, {2.5, false, 200, 4},     {UINT64_MAX, false, 200, UINT64_MAX},
  };
  for (const auto& c : cas) {
    Banc banc;
    const std::string jeton = banc.connecter("paul");
    const std::uint64_t revision = banc.etat.revision;
    Json corps = {{"type", "upsert"},
                  {"table", "projets_vie"},
                  {"op_uuid", "op-1"},
                  {"record", {{"id", "p1"}, {"titre", "Villa"}}}};
    if (!c.baseVersion.is_null()) corps["base_version"] = c.baseVersion;
    if (c.force) corps["force"] = true;
    const Reponse r = banc.muter(jeton, corps);
    EXPECT_EQ(r.code, c.code) << corps.dump();
    EXPECT_EQ(tablesDe(banc)["projets_vie"][0]["version_enregistrement"], c.versionStockee) << corps.dump();
    // A conflict answers with the current record and revision, and leaves revision, pending
    // operations and known op ids untouched.
    if (c.code == 409) {
      EXPECT_EQ(
          r.texte,
          R"({"ok":false,"conflit":true,"erreur":"Conflit de version : cette fiche a été modifiée ailleurs.",)"
          R"("current":{"id":"p1","titre":"Maison","version_enregistrement":3,"cree_le":"2024-01-01T00:00:00.000Z"},)"
          R"("revision":1})");
      EXPECT_EQ(banc.etat.revision, revision);
      EXPECT_TRUE(banc.etat.mutations.empty());
      EXPECT_TRUE(banc.etat.applied_op_uuids.empty());
    }
  }
  // "force" counts only as the boolean true.
  Banc banc;
  const std::string jeton = banc.connecter("paul");
  // force given as the string "true" does not count, so base 1 below 3 conflicts.
  EXPECT_EQ(banc.muter(jeton, {{"type", "upsert"},
                               {"table", "projets_vie"},
                               {"op_uuid", "op-1"},
                               {"base_version", 1},
                               {"force", "true"},
                               {"record", {{"id", "p1"}}}})
                .code,
            409);
}

TEST(ApiMutation, EnregistrementStockeEtOperationEnAttente) {
  Banc banc;
  const std::string jeton = banc.connecter("paul");
  // Together with the base p9, this makes three tombstones. Only the projets_vie/p1 one matches
  // the upsert, so p9 and the "autre" one remain, with "autre" at index 1.
  banc.etat.tombstones.push_back({{"table", "projets_vie"}, {"id", "p1"}, {"deleted_at", "x"}, {"deleted_by", "y"}});
  banc.etat.tombstones.push_back({{"table", "autre"}, {"id", "p1"}, {"deleted_at", "x"}, {"deleted_by", "y"}});
  const int ecritures = banc.ecritures;
  banc.maintenant = T0 + 123;

  const Reponse r = banc.muter(jeton, {{"type", "upsert"},
                                       {"table", "projets_vie"},
                                       {"op_uuid", "op-1"},
                                       {"record",
                                        {{"id", "p1"},
                                         {"titre", "Villa"},
                                         {"cree_le", "2030-01-01T00:00:00.000Z"},
                                         {"est_formation", true},
                                         {"version_enregistrement", 40}}}});
  // The server keeps the stored cree_le, forces est_formation to false and ignores the sent
  // version 40, storing 3 + 1 = 4. It adds op_uuid and takes modifie_le from the clock, whose 123
  // ms show in the text.
  EXPECT_EQ(r.texte, R"({"ok":true,"record":{"id":"p1","titre":"Villa","cree_le":"2024-01-01T00:00:00.000Z",)"
                     R"("est_formation":false,"version_enregistrement":4,"op_uuid":"op-1",)"
                     R"("modifie_le":"2023-11-14T22:13:20.123Z"},"revision":2})");
  EXPECT_EQ(tablesDe(banc)["projets_vie"], Json::array({r.json["record"]}));
  // The pending operation records the writer's identifiant as "utilisateur", and exactly one state
  // write is made.
  EXPECT_EQ(Json(banc.etat.mutations).dump(), R"([{"op_uuid":"op-1","type":"upsert","table":"projets_vie","record":)" +
                                                  r.json["record"].dump() + R"(,"utilisateur":"paul"}])");
  // Only the tombstone of this table and id goes.
  EXPECT_EQ(banc.etat.tombstones.size(), 2u);
  EXPECT_EQ(banc.etat.tombstones[1]["table"], "autre");
  EXPECT_EQ(banc.etat.applied_op_uuids, std::vector<std::string>{"op-1"});
  EXPECT_EQ(banc.ecritures, ecritures + 1);

  // A new record in a new table: version 1, created now.
  const Reponse nouveau = banc.muter(
      jeton, {{"type", "upsert"}, {"table", "budget_depenses"}, {"op_uuid", "op-2"}, {"record", {{"id", "d1"}}}});
  // A new record gets version 1, and cree_le and modifie_le both equal the clock. The key order
  // differs from an update's.
  EXPECT_EQ(nouveau.texte, R"({"ok":true,"record":{"id":"d1","version_enregistrement":1,"op_uuid":"op-2",)"
                           R"("cree_le":"2023-11-14T22:13:20.123Z","modifie_le":"2023-11-14T22:13:20.123Z",)"
                           R"("est_formation":false},"revision":3})");
  EXPECT_EQ(tablesDe(banc)["budget_depenses"].size(), 1u);
}

TEST(ApiMutation, DonneesPlafonneesJusquALaProchainePoussee) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  const auto upsert = [&](const std::string& op) {
    return banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", op}, {"record", {{"id", op}}}});
  };
  // The data cap is 256 MiB. 20 bytes under it, any new record goes over, so the upsert gets 413
  // and nothing is kept.
  banc.etat.octets_donnees = 256ull * 1024 * 1024 - 20;  // almost full: a record no longer fits
  const Reponse refusee = upsert("op-1");
  EXPECT_EQ(refusee.code, 413);
  EXPECT_EQ(refusee.json, refus("Requête trop volumineuse."));
  EXPECT_TRUE(banc.etat.mutations.empty());
  // A delete frees room and is accepted; the owner's push measures the data afresh.
  EXPECT_EQ(banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-2"}, {"id", "p1"}}).code,
            200);
  // The third argument gives the push's measured size, which replaces the running count, so 1000
  // leaves room again.
  appliquerSnapshot(banc.etat, snapshotDeBase(), 1000);
  EXPECT_EQ(banc.etat.octets_donnees, 1000u);
  const Reponse acceptee = upsert("op-1");
  EXPECT_EQ(acceptee.code, 200);
  EXPECT_GT(banc.etat.octets_donnees, 1000u);
}

TEST(ApiMutation, RejeuIdempotent) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  const Json corps = {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "op-1"}, {"record", {{"id", "p2"}}}};
  ASSERT_EQ(banc.muter(jeton, corps).code, 200);
  const std::uint64_t revision = banc.etat.revision;
  const int ecritures = banc.ecritures;
  // Answered before the type is examined.
  for (const Json& rejeu : {corps, Json{{"type", "inconnu"}, {"table", "x"}, {"op_uuid", "op-1"}}}) {
    const Reponse r = banc.muter(jeton, rejeu);
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.texte, R"({"ok":true,"idempotent":true,"revision":2})");
  }
  EXPECT_EQ(banc.etat.revision, revision);
  EXPECT_EQ(banc.etat.mutations.size(), 1u);
  EXPECT_EQ(banc.ecritures, ecritures);
}

TEST(ApiMutation, FichierEtatNonEcritRefuseEtNeGardeRien) {
  const Json operations[] = {
      {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "op-u"}, {"record", {{"id", "p1"}, {"nom", "Neuf"}}}},
      {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-d"}, {"id", "p1"}},
  };
  for (const Json& operation : operations) {
    Banc banc;
    const std::string jeton = banc.connecter("marie");
    ASSERT_EQ(
        banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "op-0"}, {"record", {{"id", "p1"}}}})
            .code,
        200);
    const std::string fichier = contenuFichierEtat(banc.etat);
    const Json tables = tablesDe(banc);
    const std::vector<Json> tombstones = banc.etat.tombstones;

    // The failing write gives 503 with a retry delay and one journal event. The state is left byte
    // for byte as it was, and the op id is not recorded, so the same request succeeds later.
    banc.disquePlein = true;
    const Reponse refusee = banc.muter(jeton, operation);
    EXPECT_EQ(refusee.code, 503) << operation;
    EXPECT_EQ(refusee.texte, R"({"ok":false,"erreur":"Enregistrement impossible sur l'appareil maître."})");
    EXPECT_GT(refusee.reessayerApresS, 0u);
    const auto evenements = banc.journal.lire();
    ASSERT_EQ(evenements.size(), 1u);
    EXPECT_EQ(evenements[0].type, "indisponible");
    EXPECT_EQ(evenements[0].detail, "Fichier d'état non écrit : 1 opération refusée");
    // Nothing of it stays: neither its id, the pending operation, the revision nor the data.
    EXPECT_EQ(contenuFichierEtat(banc.etat), fichier);
    EXPECT_EQ(tablesDe(banc), tables);
    EXPECT_EQ(banc.etat.tombstones, tombstones);

    // Sent again once the disk has room, it is applied, not answered as already known.
    banc.disquePlein = false;
    const Reponse rejouee = banc.muter(jeton, operation);
    EXPECT_EQ(rejouee.code, 200) << rejouee.texte;
    EXPECT_FALSE(rejouee.json.contains("idempotent"));
    EXPECT_EQ(banc.etat.mutations.size(), 2u);
  }
}

// Operations applied together are written once; when that write fails, none of them is
// answered 200 (nor 409, which showed their data) and none is kept.
TEST(ApiMutation, OperationsGroupeesUneEcritureEtRefuseesEnsemble) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  ASSERT_EQ(banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "op-0"}, {"record", {{"id", "p0"}}}})
                .code,
            200);
  std::string ecrit;
  // The hook is replaced to keep the last text written, so the group's single write can be
  // compared with the final state.
  banc.services.ecrireFichierEtat = [&](const EtatServeurWifi& etat) {
    ++banc.ecritures;
    ecrit = contenuFichierEtat(etat);
    return !banc.disquePlein;
  };
  // With base given, the record's version is checked. Without it, the upsert is accepted whatever
  // the stored version.
  const auto upsert = [](const char* op, const char* id, std::optional<int> base = std::nullopt) {
    Json corps = {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", op}, {"record", {{"id", id}}}};
    if (base) corps["base_version"] = *base;
    return corps;
  };
  const std::vector<Json> corps = {
      upsert("op-0", "p0"),  // accepted before the group: its replay holds whatever happens to the group
      upsert("op-a", "p1", 3),
      upsert("op-b", "p2"),
      {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-c"}, {"id", "p1"}},
      upsert("op-a", "p1", 3),  // replayed within the group
      upsert("op-d", "p2", 0),  // conflicts with op-b
      {{"type", "upsert"}, {"table", "autre"}, {"op_uuid", "op-e"}, {"record", {{"id", "x"}}}},
  };
  const auto traiter = [&] {
    // Both vectors are filled completely before pointers into them are taken. Taking pointers
    // while pushing could leave them dangling after a reallocation.
    std::vector<RequeteHttp> requetes;
    std::vector<Json> lus;
    for (const Json& c : corps) {
      requetes.push_back({"POST", "/api/wifi/mutate", "", jeton, c.dump()});
      lus.push_back(c);
    }
    std::vector<OperationGroupee> groupe;
    for (std::size_t i = 0; i < corps.size(); ++i) groupe.push_back({&requetes[i], &lus[i], {}});
    traiterOperationsGroupees(banc.etat, groupe, banc.services);
    std::vector<int> codes;
    for (const auto& o : groupe) codes.push_back(o.reponse.code);
    return codes;
  };

  const std::string fichier = contenuFichierEtat(banc.etat);
  const Json tables = tablesDe(banc);
  const std::vector<Json> tombstones = banc.etat.tombstones;
  const auto revision = banc.etat.revision;
  const int ecritures = banc.ecritures;
  banc.disquePlein = true;
  // op-0 was accepted before the group, so it stays 200. Every operation that needed the write
  // gets 503, op-d's conflict included, and the unknown table stays 400.
  EXPECT_EQ(traiter(), (std::vector<int>{200, 503, 503, 503, 503, 503, 400}));
  EXPECT_EQ(banc.ecritures, ecritures + 1);
  EXPECT_EQ(contenuFichierEtat(banc.etat), fichier);
  EXPECT_EQ(tablesDe(banc), tables);
  EXPECT_EQ(banc.etat.tombstones, tombstones);
  EXPECT_EQ(banc.etat.revision, revision);

  banc.disquePlein = false;
  // op-a matches p1's version 3, op-b creates p2, op-c deletes p1, and op-a is replayed. op-d's
  // base 0 is below p2's version 1, so it conflicts. The file then holds op-0, op-a, op-b and
  // op-c, and the revision rises by 3, one for each of op-a, op-b and op-c.
  EXPECT_EQ(traiter(), (std::vector<int>{200, 200, 200, 200, 200, 409, 400}));
  EXPECT_EQ(banc.ecritures, ecritures + 2);
  EXPECT_EQ(ecrit, contenuFichierEtat(banc.etat)) << "one write, holding every operation of the group";
  const Json fichierEcrit = Json::parse(ecrit);
  EXPECT_EQ(fichierEcrit["mutations"].size(), 4u);
  EXPECT_EQ(fichierEcrit["applied_op_uuids"].back(), "op-c");
  EXPECT_EQ(tablesDe(banc)["projets_vie"].size(), 2u);  // p0 and p2
  EXPECT_EQ(banc.etat.revision, revision + 3);
}

// Checks come in this order: role (a reader is refused even for a body that is not JSON), the
// operator's delete right, table and op_uuid, record, record id, then type. Type names are
// case-sensitive, and a missing type is unknown.
TEST(ApiMutation, Refus) {
  const struct {
    const char* identifiant;
    std::string corps;
    int code;
    const char* message;
  } cas[] = {
      {"lea", "pas du json", 403, "Rôle Lecteur : accès strictement en lecture seule."},
      {"lea", R"({"type":"upsert","table":"projets_vie","op_uuid":"o","record":{"id":"p1"}})", 403,
       "Rôle Lecteur : accès strictement en lecture seule."},
      {"paul", R"({"type":"delete"})", 403,
       "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire."},
      {"paul", R"({"type":"upsert","op_uuid":"o"})", 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {"paul", R"({"type":"upsert","table":"projets_vie","op_uuid":7})", 400,
       "Paramètres de mutation incomplets (table/op_uuid)."},
      {"paul", "{\"type\":\"upsert\",\"table\":\"projets_vie\",\"op_uuid\":\"o\"", 400,
       "Paramètres de mutation incomplets (table/op_uuid)."},  // cut short: not JSON
      {"paul", R"(["upsert","projets_vie","o"])", 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {"paul", R"({"type":"upsert","table":"projets_vie","op_uuid":"o"})", 400, "Enregistrement manquant."},
      {"paul", R"({"type":"upsert","table":"projets_vie","op_uuid":"o","record":[1]})", 400,
       "Enregistrement manquant."},
      {"paul", R"({"type":"upsert","table":"projets_vie","op_uuid":"o","record":{"id":1}})", 400,
       "Identifiant d'enregistrement manquant."},
      {"paul", R"({"type":"upsert","table":"projets_vie","op_uuid":"o","record":{"id":""}})", 400,
       "Identifiant d'enregistrement manquant."},
      {"marie", R"({"type":"delete","table":"projets_vie","op_uuid":"o"})", 400, "Identifiant à supprimer manquant."},
      {"marie", R"({"type":"Upsert","table":"projets_vie","op_uuid":"o"})", 400, "Type de mutation inconnu."},
      {"marie", R"({"table":"projets_vie","op_uuid":"o"})", 400, "Type de mutation inconnu."},
  };
  for (const auto& c : cas) {
    Banc banc;
    const std::string jeton = banc.connecter(c.identifiant);
    const std::string avant = tablesDe(banc).dump() + Json(banc.etat.tombstones).dump();
    const std::uint64_t revision = banc.etat.revision;
    const Reponse r = banc.appeler("POST", "/api/wifi/mutate", c.corps, jeton);
    EXPECT_EQ(r.code, c.code) << c.corps;
    EXPECT_EQ(r.json, refus(c.message)) << c.corps;
    // No refusal may touch tables, tombstones, revision, pending operations or known op ids.
    EXPECT_EQ(tablesDe(banc).dump() + Json(banc.etat.tombstones).dump(), avant) << c.corps;
    EXPECT_EQ(banc.etat.revision, revision);
    EXPECT_TRUE(banc.etat.mutations.empty());
    EXPECT_TRUE(banc.etat.applied_op_uuids.empty());
  }
}

// Bodies are read before the state lock is taken: past a limit, reading stops at once.
TEST(ApiCorps, LectureBorneeAvantLeVerrou) {
  std::string tableau = "[";
  while (tableau.size() < 4 * 1024 * 1024 - 4) tableau += "{},";
  tableau += "{}]";
  std::string cles = "{";
  for (int i = 0; i < 80'000; ++i) cles += "\"k" + std::to_string(i) + "\":0,";
  cles.back() = '}';
  std::string millesCles = "{";
  for (int i = 0; i < 1'000; ++i) millesCles += "\"k" + std::to_string(i) + "\":0,";
  millesCles.back() = '}';
  const std::string profond = R"({"a":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // The object, the array and n numbers: 4,096 values at most.
  const auto nombres = [](int n) {
    std::string r = R"({"a":[)";
    // nombres(4'094) counts the object, the array and 4,094 numbers: exactly 4,096 values.
    // nombres(4'095) makes 4,097.
    for (int i = 0; i < n; ++i) r += i ? ",0" : "0";
    return r + "]}";
  };

  const struct {
    const char* nom;
    std::string corps;
    std::optional<Json> attendu;  // nullopt: over a limit
  } cas[] = {
      {"an object", R"({"a":1,"b":[true,null,"x"],"c":{"d":1.5},"a":2})",
       Json{{"a", 2}, {"b", {true, nullptr, "x"}}, {"c", {{"d", 1.5}}}}},
      {"not an object", "[1,2]", Json::object()},
      {"not JSON", "{\"a\":", Json::object()},
      {"empty", "", Json::object()},
      {"too deep", profond, Json::object()},
      {"1,000 keys", millesCles, Json::parse(millesCles)},
      {"4,096 values", nombres(4'094), Json::parse(nombres(4'094))},
      {"4,097 values", nombres(4'095), std::nullopt},
      {"4 MiB of empty objects", tableau, std::nullopt},
      {"80,000 keys", cles, std::nullopt},
  };
  for (const auto& c : cas) EXPECT_EQ(lireCorpsApi(c.corps), c.attendu) << c.nom;

  // Endpoints without a session take 16 KiB; a push of records takes more.
  Banc banc;
  // Login allows 16 KiB, so 16,385 bytes are refused.
  EXPECT_EQ(banc.appeler("POST", "/api/wifi/login", std::string(16 * 1024 + 1, ' ')).json,
            refus("Requête trop volumineuse."));
  EXPECT_EQ(banc.appeler("POST", "/api/wifi/login", cles.substr(0, 16 * 1024 - 1) + "}").code, 413);
  const std::string jeton = banc.connecter("marie");
  // Mutate allows larger bodies: a record with a 100,000-character string passes, while the 4 MiB
  // array of empty objects still fails on its values.
  EXPECT_EQ(banc.appeler("POST", "/api/wifi/mutate", tableau, jeton).code, 413);
  EXPECT_EQ(banc.appeler("POST", "/api/wifi/mutate", R"({"type":"upsert","table":"projets_vie","op_uuid":"o","record":{"id":"p","x":")" + std::string(100'000, 'x') + "\"}}", jeton).code, 200);
}

TEST(ApiMutation, CorpsTropImbrique) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  const std::string profond = std::string(200'000, '[') + std::string(200'000, ']');
  const Reponse r = banc.appeler(
      "POST", "/api/wifi/mutate",
      R"({"type":"upsert","table":"projets_vie","op_uuid":"o","record":{"id":"p5","x":)" + profond + "}}", jeton);
  // 200,000 levels inside the record make the whole body read as an empty object, hence the
  // table/op_uuid message.
  EXPECT_EQ(r.json, refus("Paramètres de mutation incomplets (table/op_uuid)."));
  // A flat record with ordinary nesting is taken.
  EXPECT_EQ(banc.muter(jeton, {{"type", "upsert"},
                               {"table", "projets_vie"},
                               {"op_uuid", "o"},
                               {"record", {{"id", "p5"}, {"x", {{"y", {1, 2}}}}}}})
                .code,
            200);
}

TEST(ApiMutation, SuppressionEtTombstones) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  Json tables = tablesDe(banc);
  // Two rows now share id p1. Both go with one delete, and the old p1 tombstone is replaced by one
  // with the clock's time and the writer.
  tables["projets_vie"].push_back({{"id", "p1"}, {"doublon", true}});
  banc.etat.tables = tablesDepuisJson(tables);
  banc.etat.tombstones.push_back(
      {{"table", "projets_vie"}, {"id", "p1"}, {"deleted_at", "ancien"}, {"deleted_by", "x"}});
  banc.maintenant = 951'782'400'123;

  const Reponse r =
      banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-d"}, {"id", "p1"}});
  EXPECT_EQ(r.texte, R"({"ok":true,"revision":2})");
  EXPECT_EQ(tablesDe(banc)["projets_vie"], Json::array());
  EXPECT_EQ(Json(banc.etat.tombstones).dump(),
            R"([{"table":"projets_vie","id":"p9","deleted_at":"x","deleted_by":"y"},)"
            R"({"table":"projets_vie","id":"p1","deleted_at":"2000-02-29T00:00:00.123Z","deleted_by":"marie"}])");
  EXPECT_EQ(Json(banc.etat.mutations).dump(),
            R"([{"op_uuid":"op-d","type":"delete","table":"projets_vie","id":"p1","utilisateur":"marie"}])");

  // A delete in a table the server does not hold still leaves a tombstone; a writer without identifiant is "collab".
  banc.compteDe("marie").erase("identifiant");
  EXPECT_EQ(
      banc.muter(jeton, {{"type", "delete"}, {"table", "prestataires_contacts"}, {"op_uuid", "op-e"}, {"id", "k1"}})
          .code,
      200);
  EXPECT_FALSE(tablesDe(banc).contains("prestataires_contacts"));
  EXPECT_EQ(banc.etat.tombstones.back()["deleted_by"], "collab");
}

TEST(ApiMutation, OperationsRetenuesCoupeesA1000ApresUnUpsert) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  for (int i = 0; i < 1000; ++i) banc.etat.applied_op_uuids.push_back("ancien-" + std::to_string(i));

  // A delete appends without trimming, which makes 1,001. The next upsert makes 1,002 and trims to
  // the newest 1,000, so ancien-0 and ancien-1 go.
  banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-d"}, {"id", "p1"}});
  EXPECT_EQ(banc.etat.applied_op_uuids.size(), 1001u);
  banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "op-u"}, {"record", {{"id", "p1"}}}});
  ASSERT_EQ(banc.etat.applied_op_uuids.size(), 1000u);
  EXPECT_EQ(banc.etat.applied_op_uuids.front(), "ancien-2");
  EXPECT_EQ(banc.etat.applied_op_uuids.back(), "op-u");
  // The dropped ids are no longer known: replaying one is a new operation.
  EXPECT_EQ(banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "ancien-0"}, {"id", "p1"}})
                .json.contains("idempotent"),
            false);
}

TEST(ApiRejoindre, Invitations) {
  // For each invitation row the code's answer shows. "consommee" and "annulee" are final. An
  // expired active or reserved invitation becomes "expiree". Expiry equal to the clock, or 0,
  // still passes. A stored "expiree" whose time has not passed is accepted again. The sent code is
  // trimmed.
  const std::uint64_t valide = T0 + 900'000;
  const struct {
    Json invitation;
    const char* code;
    int attendu;
    const char* message;  // nullptr on success
    const char* statutApres;
  } cas[] = {
      {invitation("123456", "paul", "active", valide), "654321", 404,
       "Code d'invitation introuvable sur l'appareil maître.", "active"},
      {invitation("123456", "paul", "consommee", valide), "123456", 400, "Cette invitation a déjà été utilisée.",
       "consommee"},
      {invitation("123456", "paul", "annulee", T0 - 1), "123456", 400, "Cette invitation a été annulée.", "annulee"},
      {invitation("123456", "paul", "active", T0 - 1), "123456", 400,
       "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.", "expiree"},
      {invitation("123456", "paul", "reservee", T0 - 1), "123456", 400,
       "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.", "expiree"},
      {invitation("123456", "rene", "active", valide), "123456", 403, "Ce compte collaborateur a été révoqué.",
       "active"},
      {invitation("123456", "personne", "active", valide), "123456", 404, "Compte collaborateur associé introuvable.",
       "active"},
      {invitation("123456", "paul", "active", T0), " 123456\n", 200, nullptr, "reservee"},
      {invitation("123456", "paul", "reservee", valide), "123456", 200, nullptr, "reservee"},
      {invitation("123456", "paul", "expiree", valide), "123456", 200, nullptr, "reservee"},
      {invitation("123456", "paul", "active", 0), "123456", 200, nullptr, "reservee"},  // 0: no limit
  };
  for (const auto& c : cas) {
    Banc banc;
    banc.etat.invitations = {c.invitation};
    const Reponse r = banc.poster("/api/wifi/rejoindre", {{"code", c.code}, {"identifiant", "ignore"}});
    const std::string libelle = c.invitation.dump();
    EXPECT_EQ(r.code, c.attendu) << libelle;
    if (c.message != nullptr) {
      EXPECT_EQ(r.json, refus(c.message)) << libelle;
    }
    EXPECT_EQ(banc.etat.invitations[0]["statut"], c.statutApres) << libelle;
    const bool change = c.statutApres != c.invitation["statut"].get<std::string>();
    // The flag is set on success or on any change of status, and joining never opens a session.
    EXPECT_EQ(banc.etat.invitations_modifiees, c.attendu == 200 || change) << libelle;
    EXPECT_TRUE(banc.etat.sessions.empty());
  }

  // The account is found by id, or by identifiant without regard to case.
  Banc banc;
  // The stored id matches no account, so the upper-case identifiant is looked up without regard to
  // case, and the answer gives the account's lower-case form.
  Json parIdentifiant = invitation("222222", "NINA", "active", valide);
  parIdentifiant["collaborateur_id"] = "inconnu";
  banc.etat.invitations = {parIdentifiant};
  EXPECT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", "222222"}}).texte,
            R"({"ok":true,"identifiant":"nina","nom_complet":"Nom nina","role":"operateur","premier_acces":true,)"
            R"("a_mot_de_passe":true,"sel_hex":"55555555555555555555555555555555"})");
}

// None of these creates a session or writes. Rows cover an unknown or non-string identifiant, a
// revoked account with good credentials, the wrong PIN, a missing or cut PIN, a missing password,
// and the PIN digest sent as the password.
TEST(ApiLogin, Refus) {
  const struct {
    Json corps;
    int code;
    const char* message;
  } cas[] = {
      {{{"identifiant", "zoe"}}, 401, "Identifiant introuvable sur l'appareil maître."},
      {{{"identifiant", 12}}, 401, "Identifiant introuvable sur l'appareil maître."},
      {{{"identifiant", "rene"}, {"pin_hash_hex", pinDe("rene")}, {"mot_de_passe_hash_hex", mdpDe("rene")}},
       403,
       "Ce compte collaborateur a été révoqué par le Propriétaire."},
      {{{"identifiant", "marie"}, {"pin_hash_hex", pinDe("paul")}, {"mot_de_passe_hash_hex", mdpDe("marie")}},
       401,
       "Identifiant, mot de passe ou PIN incorrect."},
      {{{"identifiant", "marie"}, {"mot_de_passe_hash_hex", mdpDe("marie")}},
       401,
       "Identifiant, mot de passe ou PIN incorrect."},
      {{{"identifiant", "marie"}, {"pin_hash_hex", pinDe("marie").substr(1)}},
       401,
       "Identifiant, mot de passe ou PIN incorrect."},
      {{{"identifiant", "marie"}, {"pin_hash_hex", pinDe("marie")}},
       401,
       "Identifiant, mot de passe ou PIN incorrect."},
      {{{"identifiant", "marie"}, {"pin_hash_hex", pinDe("marie")}, {"mot_de_passe_hash_hex", pinDe("marie")}},
       401,
       "Identifiant, mot de passe ou PIN incorrect."},
  };
  for (const auto& c : cas) {
    Banc banc;
    const Reponse r = banc.poster("/api/wifi/login", c.corps);
    EXPECT_EQ(r.code, c.code) << c.corps.dump();
    EXPECT_EQ(r.json, refus(c.message)) << c.corps.dump();
    EXPECT_TRUE(banc.etat.sessions.empty());
    EXPECT_EQ(banc.ecritures, 0);
  }

  // An account with an empty stored PIN digest never matches an empty one sent.
  Banc banc;
  banc.compteDe("marie")["pin_hash_hex"] = "";
  EXPECT_EQ(banc.poster("/api/wifi/login", {{"identifiant", "marie"}, {"pin_hash_hex", ""}}).code, 401);
}

// The identifiant and the invitation code are trimmed, and the identifiant is lower-cased. The
// session stores the token's SHA-256, not the token, and expires 86,400,000 ms after creation.
TEST(ApiLogin, SessionOuverte) {
  Banc banc;
  banc.etat.invitations = {invitation("111111", "lea", "reservee", T0 + 1), invitation("111111", "x", "active", 0),
                           invitation("222222", "paul", "active", 0)};
  const std::string appareil = std::string(79, 'a') + "éé";
  const Reponse r = banc.poster("/api/wifi/login", {{"identifiant", "  PAUL "},
                                                    {"pin_hash_hex", pinDe("paul")},
                                                    {"mot_de_passe_hash_hex", mdpDe("paul")},
                                                    {"code_invite", " 111111 "},
                                                    {"device_label", appareil}});
  EXPECT_EQ(r.texte, R"({"ok":true,"token":")" + jetonNumero(1) +
                         R"(","compte":{"id":"c-paul","identifiant":"paul","nom_complet":"Nom paul",)"
                         R"("role":"operateur","actif":true,"premier_acces":false},)"
                         R"("structure":{"nomOrganisme":"Atelier Kongo"},"revision":1})");
  ASSERT_EQ(banc.etat.sessions.size(), 1u);
  EXPECT_EQ(banc.etat.sessions[0].dump(),
            R"({"token_sha256":")" + sha256Hex(jetonNumero(1)) +
                R"(","compte_id":"c-paul","identifiant":"paul","nom_complet":"Nom paul","role":"operateur",)"
                R"("device_label":")" +
                std::string(79, 'a') + "é" +
                R"(","cree_le_ms":1700000000000,"derniere_activite_ms":1700000000000,)"
                R"("expire_le_ms":1700086400000,"revoquee":false})");
  EXPECT_EQ(banc.ecritures, 1);
  // Every invitation with that code is consumed, whoever it belongs to, noting who and when.
  EXPECT_EQ(banc.etat.invitations[0]["statut"], "consommee");
  EXPECT_EQ(banc.etat.invitations[1]["statut"], "consommee");
  EXPECT_EQ(banc.etat.invitations[1]["utilisee_par"], "paul");
  EXPECT_EQ(banc.etat.invitations[1]["utilisee_le_ms"], T0);
  EXPECT_EQ(banc.etat.invitations[2]["statut"], "active");
  EXPECT_TRUE(banc.etat.invitations_modifiees);

  // Defaults: device label, role; an account without password digest on its PIN alone.
  banc.compteDe("marie").erase("role");
  banc.compteDe("marie").erase("mot_de_passe_hash_hex");
  // A non-string label falls back to the default, a missing role gives "operateur", and an account
  // with no password digest signs in on its PIN alone.
  ASSERT_EQ(
      banc.poster("/api/wifi/login", {{"identifiant", "marie"}, {"pin_hash_hex", pinDe("marie")}, {"device_label", 5}})
          .code,
      200);
  EXPECT_EQ(banc.etat.sessions[1]["device_label"], "Appareil collaborateur");
  EXPECT_EQ(banc.etat.sessions[1]["role"], "operateur");
  // The same account may hold several sessions; "Élodie" signs in as "élodie".
  EXPECT_EQ(banc.poster("/api/wifi/login", {{"identifiant", "Élodie"},
                                            {"pin_hash_hex", pinDe("élodie")},
                                            {"mot_de_passe_hash_hex", mdpDe("élodie")}})
                .code,
            200);
}

TEST(ApiLogin, PremierAcces) {
  Banc banc;
  const Json identifiants = {
      {"identifiant", "nina"}, {"pin_hash_hex", pinDe("nina")}, {"mot_de_passe_hash_hex", mdpDe("nina")}};
  const Json avant = banc.compteDe("nina");
  // Missing, or not a 16-byte salt and two SHA-256 digests in lower-case hex.
  const std::pair<const char*, Json> invalides[] = {
      {"nouveau_sel_hex", ""},
      {"nouveau_pin_hash_hex", ""},
      {"nouveau_mdp_hash_hex", nullptr},
      {"nouveau_sel_hex", std::string(31, 'b')},
      {"nouveau_sel_hex", std::string(64, 'b')},
      {"nouveau_sel_hex", std::string(31, 'b') + "B"},
      {"nouveau_pin_hash_hex", std::string(65, 'c')},
      {"nouveau_pin_hash_hex", std::string(63, 'c') + "g"},
      {"nouveau_mdp_hash_hex", std::string(63, 'd') + " "},
      {"nouveau_mdp_hash_hex", std::string(32, 'd')},
  };
  for (const auto& [cle, valeur] : invalides) {
    Json corps = identifiants;
    corps["nouveau_sel_hex"] = std::string(32, 'b');
    corps["nouveau_pin_hash_hex"] = std::string(64, 'c');
    corps["nouveau_mdp_hash_hex"] = std::string(64, 'd');
    corps[cle] = valeur;
    corps["code_invite"] = "123456";
    banc.etat.invitations = {invitation("123456", "nina", "reservee", 0)};
    const Reponse r = banc.poster("/api/wifi/login", corps);
    EXPECT_EQ(r.code, 400) << cle << " " << valeur.dump();
    EXPECT_EQ(r.json, refus("Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) "
                            "et votre nouveau PIN à 6 chiffres."));
    EXPECT_EQ(banc.compteDe("nina"), avant);
    EXPECT_FALSE(banc.etat.comptes_modifies);
    EXPECT_EQ(banc.etat.invitations[0]["statut"], "reservee");
    EXPECT_TRUE(banc.etat.sessions.empty());
  }

  Json complet = identifiants;
  complet["nouveau_sel_hex"] = std::string(32, 'b');
  complet["nouveau_pin_hash_hex"] = std::string(64, 'c');
  complet["nouveau_mdp_hash_hex"] = std::string(64, 'd');
  const Reponse r = banc.poster("/api/wifi/login", complet);
  ASSERT_EQ(r.code, 200) << r.texte;
  // The answer leaves out the salt. The account stores the new values and its first access ends.
  EXPECT_FALSE(r.json["compte"].contains("sel_hex"));
  EXPECT_EQ(r.json["compte"]["premier_acces"], false);
  const Json& apres = banc.compteDe("nina");
  EXPECT_EQ(apres["sel_hex"], std::string(32, 'b'));
  EXPECT_EQ(apres["pin_hash_hex"], std::string(64, 'c'));
  EXPECT_EQ(apres["mot_de_passe_hash_hex"], std::string(64, 'd'));
  EXPECT_EQ(apres["premier_acces"], false);

  // The old credentials no longer work, the new ones do, and new values are then ignored.
  EXPECT_EQ(banc.poster("/api/wifi/login", identifiants).json, refus("Identifiant, mot de passe ou PIN incorrect."));
  Json suivant = {{"identifiant", "nina"},
                  {"pin_hash_hex", std::string(64, 'c')},
                  {"mot_de_passe_hash_hex", std::string(64, 'd')},
                  {"nouveau_sel_hex", "ff"}};
  // Once premier_acces is false, the new values sent are ignored and the stored salt stays.
  EXPECT_EQ(banc.poster("/api/wifi/login", suivant).code, 200);
  EXPECT_EQ(banc.compteDe("nina")["sel_hex"], std::string(32, 'b'));

  // The owner's next push keeps the server's accounts until the pull has carried them.
  appliquerSnapshot(banc.etat, snapshotDeBase());
  EXPECT_EQ(banc.compteDe("nina")["premier_acces"], false);
  const Json tire = tirerMutations(banc.etat, banc.maintenant);
  ASSERT_TRUE(tire["comptes_maj"].is_array());
  EXPECT_EQ(tire["comptes_maj"][4]["pin_hash_hex"], std::string(64, 'c'));
  EXPECT_TRUE(tire["invitations_maj"].is_null());
  EXPECT_FALSE(banc.etat.comptes_modifies);
  EXPECT_TRUE(tirerMutations(banc.etat, banc.maintenant)["comptes_maj"].is_null());
  appliquerSnapshot(banc.etat, snapshotDeBase());
  EXPECT_EQ(banc.compteDe("nina")["premier_acces"], true);
}

// A login answered 200 must survive a restart: when the state file cannot be written, the first
// access's new credentials, the code's use and the session are all taken back, and it is refused.
TEST(ApiLogin, RefuseeQuandLeFichierNePeutEtreEcrit) {
  Banc banc;
  banc.etat.invitations = {invitation("123456", "nina", "reservee", 0)};
  const Json compteAvant = banc.compteDe("nina");
  const Json corps = {{"identifiant", "nina"},
                      {"pin_hash_hex", pinDe("nina")},
                      {"mot_de_passe_hash_hex", mdpDe("nina")},
                      {"code_invite", "123456"},
                      {"nouveau_sel_hex", std::string(32, 'b')},
                      {"nouveau_pin_hash_hex", std::string(64, 'c')},
                      {"nouveau_mdp_hash_hex", std::string(64, 'd')}};
  banc.disquePlein = true;
  const Reponse refusee = banc.poster("/api/wifi/login", corps);
  EXPECT_EQ(refusee.code, 503);
  // A failed write takes back everything the login did and asks for a retry after 5 s.
  EXPECT_EQ(refusee.reessayerApresS, 5);
  EXPECT_EQ(banc.compteDe("nina"), compteAvant);
  EXPECT_EQ(banc.etat.invitations[0]["statut"], "reservee");
  EXPECT_TRUE(banc.etat.sessions.empty());
  EXPECT_FALSE(banc.etat.comptes_modifies);
  EXPECT_FALSE(banc.etat.invitations_modifiees);
  EXPECT_TRUE(banc.etat.premiers_acces_non_tires.empty());

  banc.disquePlein = false;
  const Reponse acceptee = banc.poster("/api/wifi/login", corps);
  ASSERT_EQ(acceptee.code, 200) << acceptee.texte;
  EXPECT_EQ(banc.compteDe("nina")["pin_hash_hex"], std::string(64, 'c'));
  EXPECT_EQ(banc.etat.invitations[0]["statut"], "consommee");
  EXPECT_EQ(banc.etat.sessions.size(), 1u);
}

TEST(ApiSnapshot, LectureParUnCollaborateur) {
  Banc banc;
  const std::string jeton = banc.connecter("lea");
  banc.etat.tables = tablesDepuisJson({{"projets_vie", Json::array()}});
  const Reponse r = banc.lireSnapshot(jeton);
  // The exact text fixes the order of the reader's answer. The account view includes the actif and
  // premier_acces flags but no digest.
  EXPECT_EQ(r.texte, R"({"ok":true,"revision":1,"structure":{"nomOrganisme":"Atelier Kongo"},)"
                     R"("compte":{"id":"c-lea","identifiant":"lea","nom_complet":"Nom lea","role":"lecteur",)"
                     R"("actif":true,"premier_acces":false},"tables":{"projets_vie":[]},)"
                     R"("tombstones":[{"table":"projets_vie","id":"p9","deleted_at":"x","deleted_by":"y"}]})");
}

// Reads of one revision share their written text; every operation or push gives a new one.
TEST(ApiSnapshot, ChaqueLectureVoitLaDerniereRevision) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  const auto ids = [&](const Json& lu) {
    std::vector<std::string> r;
    for (const auto& fiche : lu["tables"]["projets_vie"]) r.push_back(fiche["id"]);
    return r;
  };
  EXPECT_EQ(ids(banc.lireSnapshot(jeton).json), std::vector<std::string>{"p1"});
  banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "a"}, {"record", {{"id", "p7"}}}});
  EXPECT_EQ(ids(banc.lireSnapshot(jeton).json), (std::vector<std::string>{"p1", "p7"}));
  banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "b"}, {"id", "p1"}});
  const Json apresSuppression = banc.lireSnapshot(jeton).json;
  EXPECT_EQ(ids(apresSuppression), std::vector<std::string>{"p7"});
  EXPECT_EQ(apresSuppression["tombstones"].back()["id"], "p1");
  // Once pulled, operations are no longer applied over a push, so p1 returns, p7 is gone and the
  // pushed structure shows.
  tirerMutations(banc.etat, banc.maintenant);
  Json snapshot = snapshotDeBase();
  snapshot["structure"] = {{"nomOrganisme", "Autre nom"}};
  appliquerSnapshot(banc.etat, snapshot);
  const Json apresPoussee = banc.lireSnapshot(jeton).json;
  EXPECT_EQ(ids(apresPoussee), std::vector<std::string>{"p1"});
  EXPECT_EQ(apresPoussee["structure"]["nomOrganisme"], "Autre nom");
  EXPECT_EQ(apresPoussee["revision"], banc.etat.revision);
}

// The gunzipped bytes, by zlib's reader; "" when they are not one gzip stream.
std::string gunzip(const std::string& octets) {
  z_stream flux{};
  // 15 + 16 window bits make zlib expect a gzip header and trailer.
  if (inflateInit2(&flux, 15 + 16) != Z_OK) return "";
  std::string sortie(64 * 1024, '\0');
  flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
  flux.avail_in = static_cast<uInt>(octets.size());
  int code = Z_OK;
  while (code == Z_OK) {
    // The buffer doubles when full. A cut or damaged stream ends the loop with a code other than
    // Z_STREAM_END, and "" is returned.
    if (flux.total_out == sortie.size()) sortie.resize(sortie.size() * 2);
    flux.next_out = reinterpret_cast<Bytef*>(sortie.data() + flux.total_out);
    flux.avail_out = static_cast<uInt>(sortie.size() - flux.total_out);
    code = inflate(&flux, Z_NO_FLUSH);
  }
  sortie.resize(flux.total_out);
  const bool seul = flux.avail_in == 0;  // browsers read one member: nothing may follow it
  inflateEnd(&flux);
  return code == Z_STREAM_END && seul ? sortie : "";
}

// Builds the poll with an If-None-Match value and gzip acceptance. It sets no peer address and
// passes no journal.
ReponseHttp lireSnapshotAvec(Banc& banc, const std::string& jeton, const std::string& siAucune, bool gzip) {
  RequeteHttp lue{"GET", "/api/wifi/snapshot", "", jeton, ""};
  lue.siAucuneCorrespondance = siAucune;
  lue.accepteGzip = gzip;
  return traiterApi(banc.etat, lue, banc.services);
}

// A push taken as kept text gives the same answers, byte for byte, as one parsed in full.
TEST(ApiSnapshot, PousseeGardeeEnTexteRepondCommeLArbre) {
  Banc arbre, texte;
  Json snapshot = snapshotDeBase();
  snapshot["tables"]["projets_vie"].push_back({{"id", "p2"}, {"note", "accolades {} et \"guillemets\" é😀"}, {"n", -1.5}});
  snapshot["tables"]["etapes_jalons"] = {{{"id", "e1"}, {"liste", {1, {2, {3}}}}}};
  appliquerSnapshot(arbre.etat, snapshot);
  // The push text must pass the scan before it is taken as kept text. The two benches then hand
  // out equal tokens because their counters match.
  ASSERT_TRUE(balayerSnapshot(std::make_shared<const std::string>(snapshot.dump())));
  appliquerSnapshotPousse(texte.etat, lireSnapshotPousse(snapshot.dump()));
  const std::string ja = arbre.connecter("marie"), jt = texte.connecter("marie");
  ASSERT_EQ(ja, jt);

  const auto memes = [&](const std::function<Reponse(Banc&)>& appel) {
    const Reponse a = appel(arbre), t = appel(texte);
    EXPECT_EQ(a.code, t.code);
    EXPECT_EQ(a.texte, t.texte);
    return a;
  };
  const auto lire = [&](Banc& b) { return b.lireSnapshot(ja); };
  // corps is captured by value because the argument is a temporary that ends when muter returns.
  const auto muter = [&](const Json& corps) { return [&, corps](Banc& b) { return b.muter(ja, corps); }; };
  memes(lire);
  EXPECT_EQ(gunzip(corpsComplet(lireSnapshotAvec(arbre, ja, "", true))),
            gunzip(corpsComplet(lireSnapshotAvec(texte, ja, "", true))));
  EXPECT_EQ(memes(muter({{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "o1"}, {"base_version", 3},
                         {"record", {{"id", "p1"}, {"titre", "Neuve"}}}}))
                .code,
            200);
  memes(muter({{"type", "upsert"}, {"table", "budget_depenses"}, {"op_uuid", "o2"}, {"record", {{"id", "b1"}}}}));
  // o1 raised p1 to version 4, so base 1 now conflicts on both benches.
  EXPECT_EQ(memes(muter({{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "o3"}, {"base_version", 1},
                         {"record", {{"id", "p1"}}}}))
                .code,
            409);
  memes(muter({{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "o4"}, {"id", "p2"}}));
  memes(lire);
  // A new push with the operations still pending: they are applied again over it.
  appliquerSnapshot(arbre.etat, snapshot);
  appliquerSnapshotPousse(texte.etat, lireSnapshotPousse(snapshot.dump()));
  EXPECT_NE(memes(lire).texte.find("Neuve"), std::string::npos);
}

// A poll holding the current tag gets 304 and no body; any change of the data or of the
// account's view gives a new tag; without the headers the answer is the plain one.
TEST(ApiSnapshot, EtagEt304) {
  Banc banc;
  const std::string marie = banc.connecter("marie");
  const std::string paul = banc.connecter("paul");
  const ReponseHttp premiere = lireSnapshotAvec(banc, marie, "", false);
  ASSERT_EQ(premiere.code, 200);
  ASSERT_FALSE(premiere.etag.empty());
  EXPECT_FALSE(premiere.gzip);
  EXPECT_EQ(corpsComplet(premiere), banc.lireSnapshot(marie).texte);

  // A matching tag gives 304 with no body and the same tag. A list of tags, or a tag with the weak
  // "W/" prefix, matches too.
  const ReponseHttp inchangee = lireSnapshotAvec(banc, marie, premiere.etag, false);
  EXPECT_EQ(inchangee.code, 304);
  EXPECT_EQ(inchangee.corps, "");
  EXPECT_EQ(inchangee.etag, premiere.etag);
  EXPECT_EQ(lireSnapshotAvec(banc, marie, "\"autre\", W/" + premiere.etag, false).code, 304);
  EXPECT_EQ(lireSnapshotAvec(banc, paul, premiere.etag, false).code, 200) << "another account's view";

  banc.muter(paul, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "a"}, {"record", {{"id", "p7"}}}});
  const ReponseHttp apres = lireSnapshotAvec(banc, marie, premiere.etag, false);
  EXPECT_EQ(apres.code, 200);
  EXPECT_NE(apres.etag, premiere.etag);

  // Same revision but a new role: the tag changes because the account's view is part of it.
  banc.compteDe("marie")["role"] = "lecteur";  // a new view of the account, same revision
  EXPECT_EQ(lireSnapshotAvec(banc, marie, apres.etag, false).code, 200);
}

TEST(ApiSnapshot, GzipSiLeClientLAccepte) {
  Banc banc;
  Json grand = Json::array();
  for (int i = 0; i < 200; ++i) grand.push_back({{"id", "p" + std::to_string(i)}, {"titre", "Maison familiale"}});
  banc.etat.tables = tablesDepuisJson({{"projets_vie", grand}});
  wifi::augmenterRevision(banc.etat);
  const std::string jeton = banc.connecter("marie");
  const std::string clair = banc.lireSnapshot(jeton).texte;
  const ReponseHttp compresse = lireSnapshotAvec(banc, jeton, "", true);
  ASSERT_TRUE(compresse.gzip);
  // 200 alike records compress to under a fifth of the plain size, and a second read of the same
  // revision gives the same bytes.
  EXPECT_LT(tailleCorps(compresse) * 5, clair.size());
  EXPECT_EQ(gunzip(corpsComplet(compresse)), clair);
  EXPECT_EQ(corpsComplet(lireSnapshotAvec(banc, jeton, "", true)), corpsComplet(compresse))
      << "same revision, same bytes";
  const std::string entetes = enTeteReponse(compresse);
  EXPECT_NE(entetes.find("Content-Encoding: gzip\r\n"), std::string::npos);
  EXPECT_NE(entetes.find("ETag: " + compresse.etag + "\r\n"), std::string::npos);
}

// Each account's gzip answer is one member holding exactly its plain answer, whatever the
// tables are kept as; the part all accounts share is compressed once per revision.
TEST(ApiSnapshot, GzipDeChaqueCompteEgalAuTexteEtPartieCommuneCompresseeUneFois) {
  Banc banc;
  Json snapshot = snapshotDeBase();
  for (int i = 0; i < 200; ++i)
    snapshot["tables"]["projets_vie"].push_back({{"id", "g" + std::to_string(i)}, {"titre", "Maison é😀 " + std::to_string(i)}});
  appliquerSnapshotPousse(banc.etat, lireSnapshotPousse(snapshot.dump()));
  ASSERT_FALSE(banc.etat.tables.texteIntact.empty()) << "the push is kept as its text";
  const std::string marie = banc.connecter("marie"), paul = banc.connecter("paul");
  const struct {
    const char* etape;
    std::function<void()> changer;
  } etapes[] = {
      {"as pushed", [] {}},
      {"after an upsert",
       [&] {
         EXPECT_EQ(
             banc.muter(paul, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "u1"}, {"record", {{"id", "g7"}}}})
                 .code,
             200);
       }},
      {"after a delete",
       [&] {
         EXPECT_EQ(banc.muter(marie, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "d1"}, {"id", "g8"}}).code,
                   200);
       }},
  };
  std::shared_ptr<const std::string> partiePrecedente;
  for (const auto& etape : etapes) {
    SCOPED_TRACE(etape.etape);
    etape.changer();
    std::vector<ReponseHttp> compressees;
    std::vector<std::string> claires;
    for (const auto& jeton : {marie, paul}) {
      claires.push_back(corpsComplet(lireSnapshotAvec(banc, jeton, "", false)));
      compressees.push_back(lireSnapshotAvec(banc, jeton, "", true));
      ASSERT_TRUE(compressees.back().gzip);
      EXPECT_EQ(gunzip(corpsComplet(compressees.back())), claires.back());
    }
    EXPECT_NE(claires[0], claires[1]) << "each answer carries its own account";
    // suite[0] is the same shared pointer for both accounts and a different one after each change,
    // so the common part is compressed once per revision.
    ASSERT_EQ(compressees[0].suite.size(), 2u);
    EXPECT_EQ(compressees[0].suite[0].proprietaire, compressees[1].suite[0].proprietaire) << "one compressed copy";
    EXPECT_NE(compressees[0].suite[0].proprietaire, partiePrecedente) << "a new revision, a new copy";
    partiePrecedente = compressees[0].suite[0].proprietaire;
  }
}

// While a poll compresses a revision, the lock is free: the owner's status, other requests
// and plain polls are answered; a second gzip poll of the revision waits for that one
// compression instead of making its own.
TEST(ApiSnapshot, CompressionHorsDuVerrouEtUneSeuleParRevision) {
  Banc banc;
  Json grand = Json::array();
  for (int i = 0; i < 200; ++i) grand.push_back({{"id", "p" + std::to_string(i)}, {"titre", "Maison familiale"}});
  banc.etat.tables = tablesDepuisJson({{"projets_vie", grand}});
  wifi::augmenterRevision(banc.etat);
  const std::string marie = banc.connecter("marie"), paul = banc.connecter("paul");

  std::mutex verrou;
  std::condition_variable signal;
  bool commencee = false, liberee = false;
  int compressions = 0;
  // The hook blocks the first compression until liberer runs and counts every call, so the test
  // can act while a compression is under way.
  banc.services.deflater = [&](const std::vector<std::string_view>& morceaux) {
    std::unique_lock attente(verrou);
    ++compressions;
    commencee = true;
    signal.notify_all();
    signal.wait(attente, [&] { return liberee; });
    return deflaterSansFin(morceaux);
  };
  const auto liberer = [&] {
    std::lock_guard garde(verrou);
    liberee = true;
    signal.notify_all();
  };
  RuntimeWifi runtime;
  // The state moves into the runtime, and banc.etat is not read after this. The host header's port
  // matches the context's 47820.
  runtime.etat->etat = std::move(banc.etat);
  ContexteServeur contexte{tableActifsEmbarquee(), std::nullopt, runtime.etat, banc.services, 47820};
  const auto demander = [&](const std::string& chemin, const std::string& jeton, bool gzip) {
    RequeteHttp lue{"GET", chemin, "", jeton, ""};
    lue.hote = "192.168.1.20:47820";
    lue.adressePair = banc.adresse;
    lue.accepteGzip = gzip;
    return repondre(lue, contexte);
  };

  auto premiere = std::async(std::launch::async, [&] { return demander("/api/wifi/snapshot", marie, true); });
  {
    std::unique_lock attente(verrou);
    signal.wait(attente, [&] { return commencee; });
  }
  auto pendant = std::async(std::launch::async, [&] {
    const EnvironnementWifi env{[&] { return banc.maintenant; }, [] { return std::string(64, 'a'); },
                                [] { return std::string("192.168.1.20"); }, [] { return std::filesystem::path("."); }};
    const Json statut = Json::parse(statutServeurWifi(runtime, env));
    EXPECT_EQ(statut["sessions"].size(), 2u);
    EXPECT_EQ(demander("/api/wifi/info", "", false).code, 200);
    return demander("/api/wifi/snapshot", paul, false);
  });
  // The status, info and plain poll must finish while the compression is blocked. If they needed
  // the lock the compression held, this would time out at 60 s. The second gzip poll is started
  // before the release.
  const bool repondu = pendant.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  auto seconde = std::async(std::launch::async, [&] { return demander("/api/wifi/snapshot", paul, true); });
  liberer();
  ASSERT_TRUE(repondu) << "the owner and the other requests waited for the compression";
  const ReponseHttp claire = pendant.get();
  EXPECT_EQ(claire.code, 200);
  EXPECT_FALSE(claire.gzip);
  const ReponseHttp a = premiere.get(), b = seconde.get();
  ASSERT_TRUE(a.gzip && b.gzip);
  EXPECT_EQ(gunzip(corpsComplet(b)), corpsComplet(claire));
  // Both gzip answers come from one compression.
  EXPECT_EQ(compressions, 1);
}

TEST(ApiSnapshot, PousseeInvitationsEtOperationsEnAttente) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  banc.etat.invitations = {invitation("123456", "paul", "active", 0)};
  ASSERT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", "123456"}}).code, 200);
  banc.muter(
      jeton,
      {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "a"}, {"record", {{"id", "p1"}, {"titre", "V"}}}});
  banc.muter(jeton,
             {{"type", "upsert"}, {"table", "prestataires_contacts"}, {"op_uuid", "b"}, {"record", {{"id", "k1"}}}});
  banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "c"}, {"id", "p2"}});
  const std::uint64_t revision = banc.etat.revision;

  // The owner's snapshot was built before the pull: it lacks k1, holds an old p1 and a p2.
  Json snapshot = snapshotDeBase();
  snapshot["tables"]["projets_vie"].push_back({{"id", "p2"}});
  snapshot["invitations"] = Json::array();
  // Pending operations are applied again over the push: upsert "a" gives p1 the title "V", "b"
  // adds k1 and delete "c" removes the pushed p2. Until pulled, the server's reserved invitation
  // is kept, giving revision + 1.
  appliquerSnapshot(banc.etat, snapshot);
  EXPECT_EQ(banc.etat.revision, revision + 1);
  EXPECT_EQ(tablesDe(banc)["projets_vie"].size(), 1u);
  EXPECT_EQ(tablesDe(banc)["projets_vie"][0]["titre"], "V");
  EXPECT_EQ(tablesDe(banc)["prestataires_contacts"][0]["id"], "k1");
  EXPECT_EQ(banc.etat.invitations.size(), 1u);  // the join is not pulled yet

  // The pull hands the three operations but keeps them until acknowledged, and clears the
  // invitation flag.
  const Json tire = tirerMutations(banc.etat, banc.maintenant);
  EXPECT_EQ(tire["mutations"].size(), 3u);
  EXPECT_EQ(tire["invitations_maj"][0]["statut"], "reservee");
  EXPECT_EQ(banc.etat.mutations.size(), 3u);  // until acknowledged
  EXPECT_FALSE(banc.etat.invitations_modifiees);

  // After the pull the owner's lists win again and what it handed is not re-applied.
  appliquerSnapshot(banc.etat, snapshot);
  EXPECT_TRUE(banc.etat.invitations.empty());
  EXPECT_EQ(tablesDe(banc)["projets_vie"].size(), 2u);
  EXPECT_FALSE(tablesDe(banc).contains("prestataires_contacts"));
}

// The owner's records after a replay, sent alone: they replace the server's copies, operations
// accepted since the pull stay on top, and readers see a new revision.
TEST(ApiSnapshot, FichesDuProprietaireSansSnapshotComplet) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "a"}, {"record", {{"id", "p2"}}}});
  ASSERT_EQ(tirerMutations(banc.etat, banc.maintenant)["mutations"].size(), 1u);
  // Accepted after the pull: the owner's delta does not know it yet.
  banc.muter(jeton, {{"type", "upsert"},
                     {"table", "projets_vie"},
                     {"op_uuid", "b"},
                     {"record", {{"id", "p1"}, {"titre", "Toit"}, {"version_enregistrement", 3}}}});
  const std::uint64_t revision = banc.etat.revision;
  const std::uint64_t octets = banc.etat.octets_donnees;

  // Records replace the server's copies, and operations accepted after the pull ("b", p1 "Toit")
  // stay on top. Entries with no record, or that are not objects, and a delete of an absent id
  // change nothing. Given tombstones replace the list. The revision rises by one and the byte
  // count is unchanged.
  appliquerFichesProprietaire(
      banc.etat,
      {{"operations",
        {{{"type", "upsert"}, {"table", "projets_vie"}, {"record", {{"id", "p2"}, {"version_enregistrement", 1}}}},
         {{"type", "upsert"}, {"table", "projets_vie"}, {"record", {{"id", "p1"}, {"titre", "Ancien"}}}},
         {{"type", "upsert"}, {"table", "etapes_jalons"}, {"record", {{"id", "e1"}}}},
         {{"type", "delete"}, {"table", "projets_vie"}, {"id", "absent"}},
         {{"type", "upsert"}, {"table", "projets_vie"}},
         "pas une operation"}},
       {"tombstones", {{{"table", "projets_vie"}, {"id", "p3"}}}}});
  EXPECT_EQ(banc.etat.revision, revision + 1);
  EXPECT_EQ(banc.etat.octets_donnees, octets);
  const Json tables = tablesDe(banc);
  const Json& projets = tables["projets_vie"];
  ASSERT_EQ(projets.size(), 2u);
  EXPECT_EQ(projets[0]["titre"], "Toit");  // the later collaborator write, kept on top
  EXPECT_EQ(projets[1], Json({{"id", "p2"}, {"version_enregistrement", 1}}));
  EXPECT_EQ(tables["etapes_jalons"][0]["id"], "e1");
  EXPECT_EQ(banc.etat.tombstones, Json::array({{{"table", "projets_vie"}, {"id", "p3"}}}));
  // The snapshot collaborators read is the new one.
  EXPECT_EQ(banc.lireSnapshot(jeton).json["tables"]["projets_vie"].size(), 2u);

  // Without tombstones the list stays; a delta that is not an object changes nothing.
  appliquerFichesProprietaire(banc.etat, {{"operations", Json::array()}});
  EXPECT_EQ(banc.etat.tombstones.size(), 1u);
  appliquerFichesProprietaire(banc.etat, "texte");
  EXPECT_EQ(tablesDe(banc)["projets_vie"].size(), 2u);
}

// The invitations the owner pushes while a join is not pulled yet are merged by code: an
// invitation made at once after another was joined reaches the server, and a later state of
// each code wins whichever side holds it.
TEST(ApiSnapshot, InvitationsFusionneesParCodeAvantLeTirage) {
  Banc banc;
  const std::uint64_t dans15Min = T0 + 900'000;
  Json snapshot = snapshotDeBase();
  snapshot["invitations"] = {invitation("111111", "paul", "active", dans15Min),
                             invitation("222222", "nina", "active", dans15Min),
                             invitation("333333", "marie", "active", dans15Min)};
  appliquerSnapshot(banc.etat, snapshot);
  for (const char* code : {"111111", "222222", "333333"})
    ASSERT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", code}}).code, 200) << code;

  // Built before the owner's pull: a new code, 111111 as it was, 222222 cancelled, 333333 forgotten.
  snapshot["invitations"] = {invitation("444444", "lea", "active", dans15Min),
                             invitation("111111", "paul", "active", dans15Min),
                             invitation("222222", "nina", "annulee", dans15Min)};
  // Merged by code: the new 444444 is added, and the server's "reservee" beats the pushed "active"
  // for 111111. The pushed "annulee" beats it for 222222. 333333, missing from the push, keeps the
  // server's state.
  appliquerSnapshot(banc.etat, snapshot);
  const auto statuts = [&] {
    std::vector<std::string> r;
    for (const auto& i : banc.etat.invitations) r.push_back(wifi::texte(i, "code") + " " + wifi::texte(i, "statut"));
    return r;
  };
  EXPECT_EQ(statuts(), (std::vector<std::string>{"444444 active", "111111 reservee", "222222 annulee",
                                                 "333333 reservee"}));
  EXPECT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", "444444"}}).code, 200);
  EXPECT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", "222222"}}).json,
            refus("Cette invitation a été annulée."));

  // Once pulled, the owner's list is the list again.
  EXPECT_EQ(tirerMutations(banc.etat, banc.maintenant)["invitations_maj"].size(), 4u);
  snapshot["invitations"] = {invitation("444444", "lea", "reservee", dans15Min)};
  appliquerSnapshot(banc.etat, snapshot);
  EXPECT_EQ(statuts(), std::vector<std::string>{"444444 reservee"});
}

// The owner cancels a code the server has already accepted (the join is not pulled yet): the
// pushed "annulee" wins over the server's "reservee", the join is refused from then on, and a
// login naming the code (the account's credentials still count) leaves it cancelled.
TEST(ApiSnapshot, InvitationAnnuleeRefuseeEtGardee) {
  Banc banc;
  Json snapshot = snapshotDeBase();
  snapshot["invitations"] = {invitation("123456", "paul", "active", T0 + 900'000)};
  appliquerSnapshot(banc.etat, snapshot);
  ASSERT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", "123456"}}).code, 200);
  ASSERT_TRUE(banc.etat.invitations_modifiees);

  snapshot["invitations"] = {invitation("123456", "paul", "annulee", T0 + 900'000)};
  appliquerSnapshot(banc.etat, snapshot);
  // The sent code is trimmed before the cancelled invitation is found.
  const Reponse refuse = banc.poster("/api/wifi/rejoindre", {{"code", " 123456 "}});
  EXPECT_EQ(refuse.code, 400);
  EXPECT_EQ(refuse.json, refus("Cette invitation a été annulée."));

  const Reponse login = banc.poster("/api/wifi/login", {{"identifiant", "paul"},
                                                        {"pin_hash_hex", pinDe("paul")},
                                                        {"mot_de_passe_hash_hex", mdpDe("paul")},
                                                        {"code_invite", "123456"}});
  // The login succeeds on the account's credentials, but the cancelled code is neither consumed
  // nor marked as used.
  EXPECT_EQ(login.code, 200);
  EXPECT_EQ(banc.etat.invitations[0]["statut"], "annulee");
  EXPECT_FALSE(banc.etat.invitations[0].contains("utilisee_par"));
  EXPECT_EQ(tirerMutations(banc.etat, banc.maintenant)["invitations_maj"][0]["statut"], "annulee");
}

// A pull hands every pending operation with the number of the last one; operations leave
// only when a later pull acknowledges a number a pull handed, and the state file is written
// then. One step per row, in order, on one state.
TEST(ApiTirage, AcquittementParCurseur) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  int numero = 0;
  const struct {
    const char* cas;
    int nouvelles;  // operations accepted before the pull
    std::optional<std::uint64_t> acquitter;
    bool disquePlein;
    std::vector<std::string> remises;
    std::uint64_t curseur;
    int ecritures;  // state-file writes made by the pull
  } etapes[] = {
      {"nothing pending", 0, std::nullopt, false, {}, 0, 0},
      {"two pending", 2, std::nullopt, false, {"op-1", "op-2"}, 2, 0},
      {"a pull without acknowledgement hands them again", 0, std::nullopt, false, {"op-1", "op-2"}, 2, 0},
      {"acknowledged, the next one handed", 1, 2, false, {"op-3"}, 3, 1},
      {"a number past what was handed drops only what was handed", 1, 99, false, {"op-4"}, 4, 1},
      {"the acknowledgement cannot be written: kept", 0, 4, true, {"op-4"}, 4, 1},
      {"written at the next pull", 0, 4, false, {}, 4, 1},
      {"an old number changes nothing", 0, 2, false, {}, 4, 0},
  };
  for (const auto& e : etapes) {
    SCOPED_TRACE(e.cas);
    for (int i = 0; i < e.nouvelles; ++i) {
      const std::string op = "op-" + std::to_string(++numero);
      ASSERT_EQ(banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", op},
                                   {"record", {{"id", op}}}})
                    .code,
                200);
    }
    banc.disquePlein = e.disquePlein;
    const int avant = banc.ecritures;
    // Each row reads as follows. Acknowledging the cursor a pull handed drops those operations and
    // writes once. A number past it drops only what was handed. A failed write keeps them and
    // hands them again. An older number does nothing and writes nothing.
    const Json tire = tirerMutations(banc.etat, e.acquitter, banc.services);
    std::vector<std::string> remises;
    for (const auto& m : tire["mutations"]) remises.push_back(m["op_uuid"]);
    EXPECT_EQ(remises, e.remises);
    EXPECT_EQ(tire["curseur"], e.curseur);
    EXPECT_EQ(banc.ecritures - avant, e.ecritures);
    // What the file would hold: every operation not acknowledged.
    EXPECT_EQ(Json::parse(contenuFichierEtat(banc.etat))["mutations"].size(), e.remises.size());
  }
}

// Numbers go on across a restart, and a number from before it acknowledges nothing until a
// pull of the new process has handed the operations again.
TEST(ApiTirage, CurseurApresRedemarrage) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  for (const char* op : {"a", "b", "c"})
    banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", op}, {"record", {{"id", op}}}});
  // Three operations give cursor 3. Acknowledging 1 leaves "b" and "c" in the file.
  EXPECT_EQ(tirerMutations(banc.etat, std::nullopt, banc.services)["curseur"], 3u);
  tirerMutations(banc.etat, 1, banc.services);  // the owner stored "a" only, then the program ended
  const std::string fichier = contenuFichierEtat(banc.etat);

  Banc redemarre;
  fusionnerFichierEtat(redemarre.etat, fichier, redemarre.maintenant);
  // The new process has handed nothing yet, so 3 drops nothing. Its own pull numbers on from the
  // file, handing "d" at cursor 4 once "b" and "c" are acknowledged.
  EXPECT_EQ(tirerMutations(redemarre.etat, 3, redemarre.services)["mutations"].size(), 2u) << "3 was not handed here";
  const std::string jetonApres = redemarre.connecter("paul");
  redemarre.muter(jetonApres,
                  {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "d"}, {"record", {{"id", "d"}}}});
  const Json tire = tirerMutations(redemarre.etat, 3, redemarre.services);
  ASSERT_EQ(tire["mutations"].size(), 1u);
  EXPECT_EQ(tire["mutations"][0]["op_uuid"], "d");
  EXPECT_EQ(tire["curseur"], 4u);
}

TEST(ApiStatut, ObjetsDuProprietaire) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  banc.connecter("paul");
  banc.connecter("lea");
  banc.etat.sessions[1]["revoquee"] = true;
  // Paul's session is revoked. Lea's was last active 300,001 ms before the clock, 1 ms over the
  // limit, so only marie's session is listed, under her token's digest.
  banc.etat.sessions[2]["derniere_activite_ms"] = T0 - 300'001 + 10;
  banc.maintenant = T0 + 10;
  banc.etat.ip = "192.168.1.20";
  banc.etat.port = 47821;

  const std::string session = R"({"token":")" + sha256Hex(jeton) +
                              R"(","compte_id":"c-marie","identifiant":"marie","nom_complet":"Nom marie",)"
                              R"("role":"gestionnaire","device_label":"Appareil collaborateur",)"
                              R"("cree_le_ms":1700000000000,"derniere_activite_ms":1700000000000,)"
                              R"("expire_le_ms":1700086400000,"revoquee":false})";
  EXPECT_EQ(objetStatut(banc.etat, true, banc.maintenant).dump(),
            R"({"actif":true,"ip":"192.168.1.20","port":47821,"url_base":"http://192.168.1.20:47821","sessions":[)" +
                session + R"(],"revision":1})");
  // An inactive server shows an empty url_base but still lists its sessions.
  EXPECT_EQ(
      objetStatut(banc.etat, false, banc.maintenant).dump(),
      R"({"actif":false,"ip":"192.168.1.20","port":47821,"url_base":"","sessions":[)" + session + R"(],"revision":1})");
  EXPECT_EQ(
      tirerMutations(banc.etat, banc.maintenant).dump(),
      R"({"mutations":[],"comptes_maj":null,"invitations_maj":null,"sessions":[)" + session +
          R"(],"revision":1,"curseur":0})");
}

TEST(ApiFichierEtat, AllerRetourEtRevocation) {
  Banc banc;
  const std::string marie = banc.connecter("marie");
  const std::string paul = banc.connecter("paul");
  const std::string lea = banc.connecter("lea");
  banc.muter(marie, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-1"}, {"id", "p1"}});
  revoquerSession(banc.etat, objetStatut(banc.etat, true, banc.maintenant)["sessions"][1]["token"].get<std::string>());
  EXPECT_EQ(banc.lireSnapshot(paul).json, refus("Session révoquée par le Propriétaire."));

  // The file holds digests, never tokens. It is one line and starts with sessions, and the order
  // of its keys is fixed.
  const std::string fichier = contenuFichierEtat(banc.etat);
  for (const std::string& jeton : {marie, paul, lea}) EXPECT_EQ(fichier.find(jeton), std::string::npos);
  EXPECT_NE(fichier.find(sha256Hex(marie)), std::string::npos);
  EXPECT_EQ(fichier.find('\n'), std::string::npos);
  EXPECT_EQ(fichier.substr(0, 13), R"({"sessions":[)");
  EXPECT_NE(fichier.find(R"(],"applied_op_uuids":["op-1"],"revision":2,"mutations":[{"op_uuid":"op-1","type":"delete",)"),
            std::string::npos)
      << fichier;
  EXPECT_TRUE(fichier.ends_with(R"(],"mutations_acquittees":0})")) << fichier;

  // A restart: a fresh state, the owner's first push, then the file.
  Banc redemarre;
  // The file's revision 2 replaces the fresh 0. The revoked session is dropped, and presenting a
  // stored digest does not open a session.
  redemarre.etat.revision = 0;
  redemarre.maintenant = banc.maintenant + 60'000;
  fusionnerFichierEtat(redemarre.etat, fichier, redemarre.maintenant);
  EXPECT_EQ(redemarre.etat.revision, 2u);
  EXPECT_EQ(redemarre.etat.sessions.size(), 2u);  // the revoked one is dropped
  EXPECT_EQ(redemarre.lireSnapshot(marie).code, 200);
  EXPECT_EQ(redemarre.lireSnapshot(paul).json, refus("Session inconnue ou expirée."));
  // What the file holds does not open a session.
  EXPECT_EQ(redemarre.lireSnapshot(sha256Hex(marie)).json, refus("Session inconnue ou expirée."));
  // An operation accepted before the restart stays idempotent.
  EXPECT_EQ(redemarre.muter(marie, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-1"}, {"id", "p1"}})
                .json["idempotent"],
            true);
  // ...and the owner still gets it, once: a later start of the same process does not take it back again.
  const Json tirees = tirerMutations(redemarre.etat, redemarre.maintenant)["mutations"];
  ASSERT_EQ(tirees.size(), 1u);
  EXPECT_EQ(tirees[0]["op_uuid"], "op-1");
  // Merging the same file again does not add op-1 twice.
  fusionnerFichierEtat(redemarre.etat, fichier, redemarre.maintenant);
  EXPECT_EQ(redemarre.etat.mutations.size(), 1u);
  // The owner revokes by the handle shown in the status, after the restart as before it.
  const Json sessions = objetStatut(redemarre.etat, true, redemarre.maintenant)["sessions"];
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1]["identifiant"], "lea");
  revoquerSession(redemarre.etat, sessions[1]["token"].get<std::string>());
  EXPECT_EQ(redemarre.lireSnapshot(lea).json, refus("Session révoquée par le Propriétaire."));
  // A collaborator's logout revokes with the token itself.
  EXPECT_EQ(redemarre.appeler("POST", "/api/wifi/logout", "", marie).texte, R"({"ok":true})");
  EXPECT_EQ(redemarre.lireSnapshot(marie).json, refus("Session révoquée par le Propriétaire."));
  // Only the logout wrote. The merges and revoquerSession did not.
  EXPECT_EQ(redemarre.ecritures, 1);
}

// The file is put together from texts kept beside the state: it must read as the state's
// tree written whole would, whatever the ids and records hold, and come back the same.
TEST(ApiFichierEtat, TexteCommeLArbreDeLEtat) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  for (const char* op : {"op-1", "guillemet\"", "barre\\", "ligne\n\x01", "é€😀"})
    ASSERT_EQ(banc.muter(jeton, {{"type", "upsert"},
                                 {"table", "projets_vie"},
                                 {"op_uuid", op},
                                 {"record", {{"id", op}, {"nom", op}, {"montant", 1.5}}}})
                  .code,
              200)
        << op;
  banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-d"}, {"id", "op-1"}});
  // One pulled and acknowledged: the file keeps only the later ones.
  tirerMutations(banc.etat, banc.maintenant);
  banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "op-e"}, {"id", "x"}});
  tirerMutations(banc.etat, std::optional<std::uint64_t>{6}, banc.services);
  ASSERT_EQ(banc.etat.mutations.size(), 1u);

  const Json arbre = {{"sessions", banc.etat.sessions},
                      {"applied_op_uuids", banc.etat.applied_op_uuids},
                      {"revision", banc.etat.revision},
                      {"mutations", banc.etat.mutations},
                      {"mutations_acquittees", banc.etat.mutations_acquittees}};
  const std::string fichier = contenuFichierEtat(banc.etat);
  EXPECT_EQ(fichier, arbre.dump());

  EtatServeurWifi relu;
  fusionnerFichierEtat(relu, fichier, banc.maintenant);
  EXPECT_EQ(relu.applied_op_uuids, banc.etat.applied_op_uuids);
  EXPECT_EQ(relu.mutations, banc.etat.mutations);
  // Reread, the file gives the same ids and operations, and the rebuilt text matches from
  // applied_op_uuids on.
  EXPECT_EQ(contenuFichierEtat(relu).substr(fichier.find(",\"applied_op_uuids\"")),
            fichier.substr(fichier.find(",\"applied_op_uuids\"")));
}

// A revocation is answered ok only once it is written down; when it cannot be, the session
// goes on as before. A logout that names no live session writes nothing.
TEST(ApiFichierEtat, RevocationNonEcriteLaisseLaSession) {
  Banc banc;
  const std::string marie = banc.connecter("marie"), paul = banc.connecter("paul");
  const int ecritures = banc.ecritures;
  // A missing token, an unknown token and a digest all answer ok without writing.
  for (const std::optional<std::string>& jeton :
       {std::optional<std::string>{}, std::optional<std::string>{jetonNumero(99)},
        std::optional<std::string>{sha256Hex(jetonNumero(99))}})
    EXPECT_EQ(banc.appeler("POST", "/api/wifi/logout", "", jeton).texte, R"({"ok":true})");
  EXPECT_EQ(banc.ecritures, ecritures);

  banc.disquePlein = true;
  EXPECT_EQ(banc.appeler("POST", "/api/wifi/logout", "", marie).json,
            refus("Enregistrement impossible sur l'appareil maître."));
  // With the disk full, both ways of revoking fail and both sessions go on.
  EXPECT_FALSE(revoquerSessionDurablement(banc.etat, sha256Hex(paul), banc.services));
  EXPECT_EQ(banc.lireSnapshot(marie).code, 200);
  EXPECT_EQ(banc.lireSnapshot(paul).code, 200);
  EXPECT_EQ(objetStatut(banc.etat, true, banc.maintenant)["sessions"].size(), 2u);

  banc.disquePlein = false;
  EXPECT_TRUE(revoquerSessionDurablement(banc.etat, sha256Hex(paul), banc.services));
  EXPECT_EQ(banc.appeler("POST", "/api/wifi/logout", "", marie).texte, R"({"ok":true})");
  for (const auto& jeton : {marie, paul})
    EXPECT_EQ(banc.lireSnapshot(jeton).json, refus("Session révoquée par le Propriétaire."));
  const int apres = banc.ecritures;
  // An already revoked session reports success without a new write.
  EXPECT_TRUE(revoquerSessionDurablement(banc.etat, sha256Hex(paul), banc.services)) << "revoked already";
  EXPECT_EQ(banc.ecritures, apres);
}

TEST(ApiFichierEtat, Fusion) {
  const std::string empreinte = sha256Hex("x");
  const auto session = [](const std::string& cle, const std::string& valeur, std::uint64_t expire, bool revoquee) {
    return Json{{cle, valeur},
                {"compte_id", "c-marie"},
                {"derniere_activite_ms", T0},
                {"expire_le_ms", expire},
                {"revoquee", revoquee}};
  };
  // Written by someone else: the digest beside the token in clear.
  Json clair = session("token_sha256", sha256Hex(jetonNumero(7)), T0 + 1, false);
  clair["token"] = jetonNumero(7);
  // Sessions are kept only with a non-empty token_sha256, no clear token, not revoked and expiring
  // after the clock: "a" expires exactly at T0 and goes. Only string op ids and only objects with
  // a string op_uuid are kept. The revision is taken only when larger, so 5 leaves 9.
  const Json fichier = {{"sessions",
                         {session("token_sha256", empreinte, T0 + 1, false), session("token_sha256", "a", T0, false),
                          session("token_sha256", "b", T0 + 1, true), clair, session("token_sha256", "", T0 + 1, false),
                          Json{{"expire_le_ms", "demain"}}, 3}},
                        {"applied_op_uuids", {"a", 1, "b"}},
                        {"revision", 5},
                        {"mutations", {{{"op_uuid", "b"}, {"type", "delete"}}, 3, Json::object(), {{"op_uuid", 4}}}}};
  Banc banc;
  banc.connecter("paul");
  banc.etat.revision = 9;
  fusionnerFichierEtat(banc.etat, fichier.dump(), T0);
  // Paul's session from the login is not kept alongside the file's.
  ASSERT_EQ(banc.etat.sessions.size(), 1u);
  EXPECT_EQ(banc.etat.sessions[0]["token_sha256"], empreinte);
  EXPECT_EQ(banc.etat.applied_op_uuids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Json(banc.etat.mutations), Json::array({{{"op_uuid", "b"}, {"type", "delete"}}}));
  EXPECT_EQ(banc.etat.revision, 9u);
  // A token stored in clear, never written by this server, does not let its reader in.
  EXPECT_EQ(banc.lireSnapshot(jetonNumero(7)).json, refus("Session inconnue ou expirée."));

  // Unreadable content, or keys of the wrong type, change nothing.
  const std::string avant = contenuFichierEtat(banc.etat);
  for (const char* contenu :
       {"", "{", "[]", "null", R"({"sessions":{},"applied_op_uuids":"a","revision":-3})", R"({"revision":1.5e3})"}) {
    fusionnerFichierEtat(banc.etat, contenu, T0);
    EXPECT_EQ(contenuFichierEtat(banc.etat), avant) << contenu;
  }
  // A larger integer revision is taken.
  fusionnerFichierEtat(banc.etat, R"({"revision":12})", T0);
  EXPECT_EQ(banc.etat.revision, 12u);
}

TEST(ApiOutils, ComparaisonTempsConstantTextesEtDates) {
  EXPECT_TRUE(egauxTempsConstant("abc", "abc"));
  // Two empty strings compare unequal, and NUL bytes are compared like any other.
  EXPECT_FALSE(egauxTempsConstant("", ""));
  EXPECT_FALSE(egauxTempsConstant("abc", "abd"));
  EXPECT_FALSE(egauxTempsConstant("abc", "abcd"));
  EXPECT_FALSE(egauxTempsConstant(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));

  const std::pair<std::uint64_t, const char*> dates[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951'782'400'123, "2000-02-29T00:00:00.123Z"},
      {4'102'444'799'999, "2099-12-31T23:59:59.999Z"},
      {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& [ms, texte] : dates) EXPECT_EQ(wifi::texteIso(ms), texte);

  // Upper-case Latin letters with accents, ligatures and extended letters are lowered. "×" and
  // already lower-case text stay, and a cut multibyte sequence is kept as it is.
  EXPECT_EQ(wifi::minuscules("ÀÉÈÇÎÔÛÜŸŒ ÆØÞ ĀĹŽ ×ABC"), "àéèçîôûüÿœ æøþ āĺž ×abc");
  EXPECT_EQ(wifi::minuscules("déjà été \xC3"), "déjà été \xC3");  // lower-case and a cut sequence stay
}

Json loginDe(const std::string& identifiant, bool juste) {
  return {{"identifiant", identifiant},
          {"pin_hash_hex", pinDe(juste ? identifiant : "faux")},
          {"mot_de_passe_hash_hex", mdpDe(identifiant)}};
}

Json tropDeTentatives(int secondes) {
  return refus("Trop de tentatives. Réessayez dans " + std::to_string(secondes) + " secondes.");
}

std::vector<std::vector<std::string>> evenementsDe(const Banc& banc) {
  std::vector<std::vector<std::string>> lignes;
  for (const auto& e : banc.journal.lire()) lignes.push_back({e.type, e.adresse, e.compte, e.detail});
  return lignes;
}

TEST(ApiTentatives, LoginsBloquesPourUnCompteDepuisUneAdresseAvecAttenteDoublee) {
  Banc banc;
  // Five failures lock this account from this address for 30 s. Refusals during the lock do not
  // count, and the other account and another address for the same account are served.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", false)).code, 401) << i;
  // Locked for 30 s from this address: even the right credentials are refused, and a refusal does not count.
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", false)).json, tropDeTentatives(30));
  const Reponse bloque = banc.poster("/api/wifi/login", loginDe("marie", true));
  EXPECT_EQ(bloque.code, 429);
  EXPECT_EQ(bloque.json, tropDeTentatives(30));
  EXPECT_EQ(bloque.reessayerApresS, 30u);
  EXPECT_EQ(evenementsDe(banc), (std::vector<std::vector<std::string>>{
                                    {"blocage", "192.168.1.20", "marie", "Connexion refusée 30 s après 5 échecs"}}));
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("paul", true)).code, 200) << "another account is served";
  // Marie herself, from her own device, is not locked out by the stranger.
  banc.adresse = "192.168.1.21";
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", false)).code, 401);
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).code, 200);
  banc.adresse = "192.168.1.20";
  // After 29,001 ms, 999 ms remain, shown rounded up to 1 s.
  banc.maintenant += 29'001;
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).json, tropDeTentatives(1));
  banc.maintenant += 999;
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).code, 200);
  // A success starts the count again.
  for (int i = 0; i < 4; ++i) banc.poster("/api/wifi/login", loginDe("marie", false));
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).code, 200);

  // Each failure after a wait doubles the next one, up to 15 minutes.
  Banc attaque;
  for (int i = 0; i < 5; ++i) attaque.poster("/api/wifi/login", loginDe("marie", false));
  std::uint64_t attente = 30'000;
  // After each lock ends, a single failure locks again for double the time: 60, 120, 240, 480 s,
  // then 900 s at most.
  for (const std::uint64_t suivante : {60'000, 120'000, 240'000, 480'000, 900'000, 900'000, 900'000}) {
    attaque.maintenant += attente - 1;
    EXPECT_EQ(attaque.poster("/api/wifi/login", loginDe("marie", true)).code, 429) << attente;
    attaque.maintenant += 1;
    EXPECT_EQ(attaque.poster("/api/wifi/login", loginDe("marie", false)).code, 401) << attente;
    EXPECT_EQ(attaque.poster("/api/wifi/login", loginDe("marie", true)).json,
              tropDeTentatives(static_cast<int>(suivante / 1000)));
    attente = suivante;
  }
  attaque.maintenant += attente;
  EXPECT_EQ(attaque.poster("/api/wifi/login", loginDe("marie", true)).code, 200);
}

TEST(ApiTentatives, CodesFauxBloquesParAdresse) {
  Banc banc;
  banc.etat.invitations = {invitation("482913", "nina", "active", 0), invitation("482914", "paul", "active", 0)};
  // Ten wrong codes from one address lock it out of joining for 900 s, even for a valid code,
  // which stays active. Another address is served, and 899,999 ms later 1 s remains.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", std::to_string(100000 + i)}}).code, 404) << i;
  const Reponse bloque = banc.poster("/api/wifi/rejoindre", {{"code", "482913"}});
  EXPECT_EQ(bloque.code, 429);
  EXPECT_EQ(bloque.json, tropDeTentatives(900));
  EXPECT_EQ(bloque.reessayerApresS, 900u);
  EXPECT_EQ(evenementsDe(banc), (std::vector<std::vector<std::string>>{
                                    {"blocage", "192.168.1.20", "", "10 codes d'invitation faux : adresse refusée 15 min"}}));
  EXPECT_EQ(banc.etat.invitations[0]["statut"], "active");

  banc.adresse = "192.168.1.21";
  EXPECT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", "482913"}}).code, 200);

  banc.adresse = "192.168.1.20";
  banc.maintenant += 899'999;
  EXPECT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", "482914"}}).json, tropDeTentatives(1));
  banc.maintenant += 1;
  EXPECT_EQ(banc.poster("/api/wifi/rejoindre", {{"code", "482914"}}).code, 200);

  // Only wrong codes within 15 minutes of each other add up.
  Banc lent;
  // Nine wrong codes, then 900,000 ms, then nine more: the first nine have left the window, so no
  // lock follows.
  for (int i = 0; i < 9; ++i) lent.poster("/api/wifi/rejoindre", {{"code", "000000"}});
  lent.maintenant += 900'000;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(lent.poster("/api/wifi/rejoindre", {{"code", "000000"}}).code, 404) << i;
}

TEST(ApiTentatives, AdresseRefuseeApresEchecsSurPlusDeVingtComptes) {
  const auto u = [](int i) {
    std::string identifiant = "u";
    return identifiant += std::to_string(i);
  };
  const auto bancAvecComptes = [&](Banc& banc) {
    for (int i = 0; i < 21; ++i) banc.etat.comptes.push_back(compte(u(i), "operateur"));
  };
  Banc banc;
  bancAvecComptes(banc);
  // Failures on 20 accounts are tolerated. The 21st within the window locks the address for 900 s
  // for any login.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(banc.poster("/api/wifi/login", loginDe(u(i), false)).code, 401) << i;
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).code, 200) << "20 accounts: still served";
  // The 21st account within 15 minutes: this address gets no login for 15 minutes, whatever it sends.
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("u20", false)).code, 401);
  const Reponse refusee = banc.poster("/api/wifi/login", loginDe("marie", true));
  EXPECT_EQ(refusee.json, tropDeTentatives(900));
  EXPECT_EQ(refusee.reessayerApresS, 900u);
  EXPECT_EQ(evenementsDe(banc).back(),
            (std::vector<std::string>{"blocage", "192.168.1.20", "", "Échecs de connexion sur 21 comptes : adresse refusée 15 min"}));
  banc.adresse = "192.168.1.21";
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).code, 200) << "other addresses are served";
  banc.adresse = "192.168.1.20";
  banc.maintenant += 899'999;
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).json, tropDeTentatives(1));
  banc.maintenant += 1;
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).code, 200);

  // Failures further apart than 15 minutes do not add up.
  Banc lent;
  bancAvecComptes(lent);
  for (int i = 0; i < 20; ++i) lent.poster("/api/wifi/login", loginDe(u(i), false));
  lent.maintenant += 900'000;
  EXPECT_EQ(lent.poster("/api/wifi/login", loginDe("u20", false)).code, 401);
  EXPECT_EQ(lent.poster("/api/wifi/login", loginDe("marie", true)).code, 200);
}

// Salt reads and logins with an unknown identifier: 10 a second per address, bursts of 30.
TEST(ApiTentatives, SelEtIdentifiantsInconnusLimitesParAdresse) {
  Banc banc;
  const auto sel = [&](const std::string& identifiant) {
    return banc.appeler("GET", "/api/wifi/salt", "", std::nullopt, "identifiant=" + identifiant).code;
  };
  const auto inconnu = [&] { return banc.poster("/api/wifi/login", loginDe("personne", true)).code; };
  // 15 salt reads and 15 unknown logins take the 30 allowed. A login on a known account takes
  // nothing. After that one request is allowed per 100 ms, so 99 ms is too soon.
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(sel("marie"), 200) << i;
    EXPECT_EQ(inconnu(), 401) << i;
  }
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("paul", true)).code, 200) << "a known account takes nothing";
  const Reponse refusee = banc.appeler("GET", "/api/wifi/salt", "", std::nullopt, "identifiant=marie");
  EXPECT_EQ(refusee.json, tropDeTentatives(1));
  EXPECT_EQ(refusee.reessayerApresS, 1u);
  EXPECT_EQ(inconnu(), 429);
  banc.maintenant += 99;
  EXPECT_EQ(sel("personne"), 429);
  banc.maintenant += 1;  // 100 ms: one more
  EXPECT_EQ(sel("personne"), 404);
  EXPECT_EQ(sel("personne"), 429);
  banc.adresse = "192.168.1.21";
  EXPECT_EQ(sel("marie"), 200) << "each address has its own allowance";

  // Refusals are noted at most once a minute, with their count.
  banc.adresse = "192.168.1.20";
  banc.maintenant += 60'000;
  for (int i = 0; i < 30; ++i) EXPECT_EQ(sel("marie"), 200) << "full again";
  EXPECT_EQ(sel("marie"), 429);
  // The first refusal is logged at once. The three later ones are counted and logged with the next
  // refusal a minute on, making 4.
  EXPECT_EQ(evenementsDe(banc),
            (std::vector<std::vector<std::string>>{
                {"saturation", "192.168.1.20", "", "1 demande d'identifiant refusée : plus de 10 par seconde"},
                {"saturation", "192.168.1.20", "", "4 demandes d'identifiant refusées en 1 min : plus de 10 par seconde"}}));
}

// Rights follow the account's exact role: proprietaire and gestionnaire write and delete,
// operateur only writes, and anything else, including a case change or a missing role, gets 403.
TEST(ApiRoles, DroitsSelonLeRole) {
  const struct {
    Json role;  // null: no role at all
    int ecriture, suppression;
  } cas[] = {
      {"proprietaire", 200, 200}, {"gestionnaire", 200, 200},
      {"operateur", 200, 403},    {"lecteur", 403, 403},
      {"Lecteur", 403, 403},      {"Gestionnaire", 403, 403},
      {"admin", 403, 403},        {"", 403, 403},
      {nullptr, 403, 403},        {7, 403, 403},
  };
  for (const auto& c : cas) {
    Banc banc;
    if (c.role.is_null())
      banc.compteDe("marie").erase("role");
    else
      banc.compteDe("marie")["role"] = c.role;
    const std::string jeton = banc.connecter("marie");
    const Reponse ecrit =
        banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "u"}, {"record", {{"id", "p2"}}}});
    EXPECT_EQ(ecrit.code, c.ecriture) << c.role.dump() << " " << ecrit.texte;
    const Reponse supprime =
        banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "d"}, {"id", "p1"}});
    EXPECT_EQ(supprime.code, c.suppression) << c.role.dump() << " " << supprime.texte;
  }
}

TEST(ApiRoles, SeulesLesTablesDesModules) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  const std::uint64_t revision = banc.etat.revision;
  // Only the five module tables are accepted, and names must match exactly. Others are refused for
  // upsert and delete alike, with no trace left.
  for (const char* table : {"comptes", "meta", "journal", "__proto__", "projets", "Projets_vie", "projets_vie "}) {
    for (const Json& corps :
         {Json{{"type", "upsert"}, {"record", {{"id", "x"}}}}, Json{{"type", "delete"}, {"id", "x"}}}) {
      Json operation = corps;
      operation["table"] = table;
      operation["op_uuid"] = std::string("op-") + table;
      const Reponse r = banc.muter(jeton, operation);
      EXPECT_EQ(r.code, 400) << operation.dump();
      EXPECT_EQ(r.json, refus("Table inconnue.")) << operation.dump();
    }
  }
  EXPECT_TRUE(banc.etat.mutations.empty());
  EXPECT_EQ(banc.etat.revision, revision);
  EXPECT_FALSE(tablesDe(banc).contains("comptes"));

  int n = 0;
  for (const char* table :
       {"projets_vie", "etapes_jalons", "budget_depenses", "prestataires_contacts", "demarches_epargne"})
    EXPECT_EQ(
        banc.muter(jeton,
                   {{"type", "upsert"}, {"table", table}, {"op_uuid", std::to_string(++n)}, {"record", {{"id", "x"}}}})
            .code,
        200)
        << table;
}

TEST(ApiRoles, UnePousseeCompteAussitotPendantUnPremierAcces) {
  Banc banc;
  const std::string marie = banc.connecter("marie");
  Json premier = loginDe("nina", true);
  premier["nouveau_sel_hex"] = std::string(32, 'b');
  premier["nouveau_pin_hash_hex"] = std::string(64, 'c');
  premier["nouveau_mdp_hash_hex"] = std::string(64, 'd');
  const std::string nina = banc.poster("/api/wifi/login", premier).json.value("token", "");
  ASSERT_FALSE(nina.empty());

  // The owner, not having pulled the first access yet, revokes marie and makes nina a reader.
  Json snapshot = snapshotDeBase();
  snapshot["comptes"][1]["actif"] = false;
  snapshot["comptes"][4]["role"] = "lecteur";
  // The push applies at once: marie's session and login are refused, and nina becomes a reader,
  // while her new credentials and ended first access stay.
  appliquerSnapshot(banc.etat, snapshot);
  EXPECT_EQ(banc.lireSnapshot(marie).json, refus("Session révoquée par le Propriétaire."));
  EXPECT_EQ(banc.poster("/api/wifi/login", loginDe("marie", true)).code, 403);
  EXPECT_EQ(
      banc.muter(nina, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "o"}, {"record", {{"id", "x"}}}})
          .code,
      403);
  // Her new credentials are kept until the owner pulls them.
  const Json& compte = banc.compteDe("nina");
  EXPECT_EQ(compte["role"], "lecteur");
  EXPECT_EQ(compte["sel_hex"], std::string(32, 'b'));
  EXPECT_EQ(compte["pin_hash_hex"], std::string(64, 'c'));
  EXPECT_EQ(compte["mot_de_passe_hash_hex"], std::string(64, 'd'));
  EXPECT_EQ(compte["premier_acces"], false);

  snapshot["comptes"][4]["actif"] = false;
  appliquerSnapshot(banc.etat, snapshot);
  EXPECT_EQ(banc.lireSnapshot(nina).code, 401);
  // The pull carries nina's new credentials together with the push's inactive flags.
  const Json tire = tirerMutations(banc.etat, banc.maintenant);
  ASSERT_TRUE(tire["comptes_maj"].is_array());
  EXPECT_EQ(tire["comptes_maj"][4]["pin_hash_hex"], std::string(64, 'c'));
  EXPECT_EQ(tire["comptes_maj"][4]["actif"], false);
  EXPECT_EQ(tire["comptes_maj"][1]["actif"], false);
}

TEST(ApiRevision, SatureCommeLesVersions) {
  Banc banc;
  const std::string jeton = banc.connecter("marie");
  // From UINT64_MAX - 1, each change stops at UINT64_MAX, and so does a push.
  banc.etat.revision = UINT64_MAX - 1;
  EXPECT_EQ(
      banc.muter(jeton, {{"type", "upsert"}, {"table", "projets_vie"}, {"op_uuid", "a"}, {"record", {{"id", "x"}}}})
          .json["revision"],
      UINT64_MAX);
  EXPECT_EQ(
      banc.muter(jeton, {{"type", "delete"}, {"table", "projets_vie"}, {"op_uuid", "b"}, {"id", "x"}}).json["revision"],
      UINT64_MAX);
  appliquerSnapshot(banc.etat, snapshotDeBase());
  EXPECT_EQ(banc.etat.revision, UINT64_MAX);
}

}  // namespace
}  // namespace mirelo
