#include "bridge/wifi.hpp"

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "lan/api_wifi.hpp"
#include "lan/http.hpp"
#include "lan/serveur_wifi.hpp"

namespace mirelo {

ResultatCommande demarrerServeurWifiCommande(ContexteCommandes& ctx, std::uint16_t port,
                                             std::string_view snapshotJson) {
  auto resultat = demarrerServeurWifi(ctx.runtime, ctx.actifs, ctx.environnementWifi, port, snapshotJson);
  if (!resultat.ok) return ResultatCommande::echec(std::move(resultat.texte));
  return ResultatCommande::succes(std::move(resultat.texte));
}

ResultatCommande arreterServeurWifiCommande(ContexteCommandes& ctx) {
  arreterServeurWifi(ctx.runtime);
  return ResultatCommande::succes(nullptr);
}

ResultatCommande etatServeurWifiCommande(ContexteCommandes& ctx) {
  return ResultatCommande::succes(statutServeurWifi(ctx.runtime, ctx.environnementWifi));
}

ResultatCommande majSnapshotWifiCommande(ContexteCommandes& ctx, std::string_view snapshotJson) {
  SnapshotPousse snapshot;
  try {
    snapshot = lireSnapshotPousse(std::string(snapshotJson));
  } catch (const nlohmann::ordered_json::parse_error& e) {
    return ResultatCommande::echec(std::string("Snapshot JSON invalide : ") + e.what());
  }
  TablesWifi anciennes;  // freed after the lock is let go: collaborators need not wait for it
  std::uint64_t revision = 0;
  {
    std::lock_guard verrou(ctx.runtime.etat->verrou);
    EtatServeurWifi& etat = ctx.runtime.etat->etat;
    anciennes = appliquerSnapshotPousse(etat, std::move(snapshot));
    revision = etat.revision;
  }
  nlohmann::ordered_json reponse = {{"ok", true}, {"revision", revision}};
  return ResultatCommande::succes(texteJson(reponse));
}

ResultatCommande majFichesWifiCommande(ContexteCommandes& ctx, std::string_view deltaJson) {
  nlohmann::ordered_json delta;
  try {
    delta = nlohmann::ordered_json::parse(deltaJson);
  } catch (const nlohmann::ordered_json::parse_error& e) {
    return ResultatCommande::echec(std::string("Fiches JSON invalides : ") + e.what());
  }
  std::lock_guard verrou(ctx.runtime.etat->verrou);
  EtatServeurWifi& etat = ctx.runtime.etat->etat;
  appliquerFichesProprietaire(etat, delta);
  nlohmann::ordered_json reponse = {{"ok", true}, {"revision", etat.revision}};
  return ResultatCommande::succes(texteJson(reponse));
}

ResultatCommande tirerMutationsWifiCommande(ContexteCommandes& ctx, std::optional<std::uint64_t> acquitter) {
  std::lock_guard verrou(ctx.runtime.etat->verrou);
  ServicesLan services{ctx.environnementWifi.maintenantMs, nullptr, [&](const EtatServeurWifi& etat) {
                         return sauverFichierEtat(ctx.environnementWifi, etat);
                       }};
  return ResultatCommande::succes(texteJson(tirerMutations(ctx.runtime.etat->etat, acquitter, services)));
}

// The owner is told the session is revoked only once a restart cannot let it in again.
ResultatCommande revoquerSessionWifiCommande(ContexteCommandes& ctx, std::string_view token) {
  ServicesLan services{ctx.environnementWifi.maintenantMs, ctx.environnementWifi.nouveauJeton,
                       [&](const EtatServeurWifi& etat) { return sauverFichierEtat(ctx.environnementWifi, etat); }};
  std::lock_guard verrou(ctx.runtime.etat->verrou);
  if (!revoquerSessionDurablement(ctx.runtime.etat->etat, token, services))
    return ResultatCommande::echec(MESSAGE_ENREGISTREMENT_IMPOSSIBLE);
  return ResultatCommande::succes(nullptr);
}

}  // namespace mirelo
