/*
 * Bridges the Wi-Fi sharing commands to the LAN layer. Each function takes the command context,
 * calls the server operation and wraps the outcome in a ResultatCommande, usually as JSON text.
 * The functions here that change or read the server's EtatServeurWifi directly do so while holding
 * ctx.runtime.etat->verrou. The journal is reached through its own noter and lire. Start, stop and
 * revocation each add a journal entry stamped by the environment's clock, so a test that injects
 * environnementWifi also controls those times.
 */
#include "bridge/wifi.hpp"

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lan/api_wifi.hpp"
#include "lan/http.hpp"
#include "lan/outils_wifi.hpp"
#include "lan/serveur_wifi.hpp"

namespace mirelo {

namespace {

void noter(ContexteCommandes& ctx, const char* type, std::string compte, std::string detail) {
  // The address field stays empty because these actions come from the owner's window, not from a
  // network client.
  ctx.runtime.etat->journal.noter({ctx.environnementWifi.maintenantMs(), type, "", std::move(compte), std::move(detail)});
}

}  // namespace

ResultatCommande demarrerServeurWifiCommande(ContexteCommandes& ctx, std::uint16_t port,
                                             std::string_view snapshotJson) {
  // Read before starting, so that a start on a server already listening adds no second journal
  // entry.
  const bool dejaEnMarche = ctx.runtime.ecoute->enMarche.load();
  auto resultat = demarrerServeurWifi(ctx.runtime, ctx.actifs, ctx.environnementWifi, port, snapshotJson);
  if (!resultat.ok) return ResultatCommande::echec(std::move(resultat.texte));
  if (!dejaEnMarche) {
    // Parsed without exceptions, only to pull url_base into the journal text; the answer itself is
    // the unparsed status text.
    const auto statut = nlohmann::ordered_json::parse(resultat.texte, nullptr, false);
    noter(ctx, "demarrage", "", "Partage Wi-Fi local démarré sur " + statut.value("url_base", std::string()));
  }
  return ResultatCommande::succes(std::move(resultat.texte));
}

ResultatCommande arreterServeurWifiCommande(ContexteCommandes& ctx) {
  // Noted before stopping and only while listening, so stopping an idle server leaves the journal
  // unchanged.
  if (ctx.runtime.ecoute->enMarche.load()) noter(ctx, "arret", "", "Partage Wi-Fi local arrêté");
  arreterServeurWifi(ctx.runtime);
  return ResultatCommande::succes(nullptr);
}

ResultatCommande etatServeurWifiCommande(ContexteCommandes& ctx) {
  return ResultatCommande::succes(statutServeurWifi(ctx.runtime, ctx.environnementWifi));
}

ResultatCommande majSnapshotWifiCommande(ContexteCommandes& ctx, std::string_view snapshotJson) {
  SnapshotPousse snapshot;
  try {
    // Parsed before the lock is taken, so a slow or bad snapshot never holds up the server.
    snapshot = lireSnapshotPousse(std::string(snapshotJson));
  } catch (const nlohmann::ordered_json::exception& e) {  // a number out of range too, not only bad syntax
    return ResultatCommande::echec(std::string("Snapshot JSON invalide : ") + e.what());
  }
  TablesWifi anciennes;  // freed after the lock is let go: collaborators need not wait for it
  std::uint64_t revision = 0;
  {
    std::lock_guard verrou(ctx.runtime.etat->verrou);
    EtatServeurWifi& etat = ctx.runtime.etat->etat;
    anciennes = appliquerSnapshotPousse(etat, std::move(snapshot));
    // Read under the same lock, so the revision answered is the one this snapshot produced.
    revision = etat.revision;
  }
  nlohmann::ordered_json reponse = {{"ok", true}, {"revision", revision}};
  return ResultatCommande::succes(texteJson(reponse));
}

ResultatCommande majFichesWifiCommande(ContexteCommandes& ctx, std::string_view deltaJson) {
  nlohmann::ordered_json delta;
  try {
    // This parse throws on bad syntax and is caught below.
    delta = nlohmann::ordered_json::parse(deltaJson);
  } catch (const nlohmann::ordered_json::exception& e) {
    return ResultatCommande::echec(std::string("Fiches JSON invalides : ") + e.what());
  }
  // The lock is held until the function returns, covering the change, the revision read and
  // building the reply.
  std::lock_guard verrou(ctx.runtime.etat->verrou);
  EtatServeurWifi& etat = ctx.runtime.etat->etat;
  appliquerFichesProprietaire(etat, delta);
  nlohmann::ordered_json reponse = {{"ok", true}, {"revision", etat.revision}};
  return ResultatCommande::succes(texteJson(reponse));
}

ResultatCommande tirerMutationsWifiCommande(ContexteCommandes& ctx, std::optional<std::uint64_t> acquitter) {
  std::lock_guard verrou(ctx.runtime.etat->verrou);
  // No token generator is given for pulling mutations; the saver writes the state file through the
  // environment, so tests can redirect it.
  ServicesLan services{ctx.environnementWifi.maintenantMs, nullptr, [&](const EtatServeurWifi& etat) {
                         return sauverFichierEtat(ctx.environnementWifi, etat);
                       }};
  return ResultatCommande::succes(texteJson(tirerMutations(ctx.runtime.etat->etat, acquitter, services)));
}

// The owner is told the session is revoked only once a restart cannot let it in again.
ResultatCommande revoquerSessionWifiCommande(ContexteCommandes& ctx, std::string_view token) {
  // Built before locking; unlike the pull, revocation is given the token generator.
  ServicesLan services{ctx.environnementWifi.maintenantMs, ctx.environnementWifi.nouveauJeton,
                       [&](const EtatServeurWifi& etat) { return sauverFichierEtat(ctx.environnementWifi, etat); }};
  std::lock_guard verrou(ctx.runtime.etat->verrou);
  // The owner names a session by the handle the status lists; only a live one is worth a note.
  std::optional<std::pair<std::string, std::string>> revoquee;
  // An empty token matches no session, so nothing is noted, yet revocation is still attempted with
  // it.
  for (const auto& session : wifi::sessionsActives(ctx.runtime.etat->etat, ctx.environnementWifi.maintenantMs()))
    if (!token.empty() && session.value("token", "") == token)
      revoquee = {session.value("identifiant", ""), session.value("device_label", "")};
  if (!revoquerSessionDurablement(ctx.runtime.etat->etat, token, services))
    return ResultatCommande::echec(MESSAGE_ENREGISTREMENT_IMPOSSIBLE);
  if (revoquee)
    noter(ctx, "revocation", revoquee->first, "Appareil « " + revoquee->second + " » révoqué par le propriétaire");
  return ResultatCommande::succes(nullptr);
}

ResultatCommande journalServeurWifiCommande(ContexteCommandes& ctx) {
  nlohmann::ordered_json liste = nlohmann::ordered_json::array();
  // Read without the state lock; entries keep the order lire returns them in.
  for (const auto& e : ctx.runtime.etat->journal.lire())
    liste.push_back({{"horodatage_ms", e.horodatage_ms},
                     {"type", e.type},
                     {"adresse", e.adresse},
                     {"compte", e.compte},
                     {"detail", e.detail}});
  return ResultatCommande::succes(texteJson(liste));
}

}  // namespace mirelo
