// What the owner's page exchanges with the server: snapshot pushes, the status
// and the pull of the collaborators' operations.
#include "lan/api_wifi.hpp"

#include <algorithm>

#include "lan/outils_wifi.hpp"

namespace mirelo {

using wifi::Json;

namespace {

// A pending operation applied again over a freshly pushed copy of the tables.
void rejouerOperation(TablesWifi& tables, const Json& operation) {
  const std::string table = wifi::texte(operation, "table");
  const std::string type = wifi::texte(operation, "type");
  if (type == "upsert") {
    const auto it = operation.find("record");
    if (it == operation.end() || !it->is_object()) return;
    const Json& record = *it;
    tables.remplacerOuAjouter(tables.liste(table), wifi::texte(record, "id"), texteJson(record));
  } else if (type == "delete") {
    if (TableTexte* liste = tables.trouver(table); liste != nullptr && liste->liste)
      tables.retirerParId(*liste, wifi::texte(operation, "id"));
  }
}

}  // namespace

void appliquerSnapshot(EtatServeurWifi& etat, Json snapshot, std::uint64_t octetsTexte) {
  appliquerSnapshotPousse(etat, snapshotDepuisJson(std::move(snapshot), octetsTexte));
}

TablesWifi appliquerSnapshotPousse(EtatServeurWifi& etat, SnapshotPousse pousse) {
  Json& snapshot = pousse.reste;
  const auto valeur = [&](const char* cle) -> Json* {
    if (!snapshot.is_object()) return nullptr;
    const auto it = snapshot.find(cle);
    return it == snapshot.end() ? nullptr : &*it;
  };

  for (auto [cle, champ] : {std::pair{"app_nom", &etat.app_nom}, std::pair{"app_version", &etat.app_version},
                            std::pair{"identifiant_paquet", &etat.identifiant_paquet}})
    if (Json* v = valeur(cle); v && v->is_string()) *champ = std::move(v->get_ref<std::string&>());

  if (Json* v = valeur("structure"); v && v->is_object()) etat.structure = std::move(*v);

  // The owner's accounts win (a revocation or a role change counts at once), except the
  // credentials of a first access the owner has not pulled yet: ours are newer.
  if (Json* v = valeur("comptes"); v && v->is_array()) {
    std::vector<Json> anciens = std::move(etat.comptes);
    etat.comptes = std::move(v->get_ref<Json::array_t&>());
    for (const auto& id : etat.premiers_acces_non_tires) {
      Json* pousse = wifi::compteParId(etat, id);
      const auto ancien =
          std::find_if(anciens.begin(), anciens.end(), [&](const Json& c) { return wifi::texte(c, "id") == id; });
      if (pousse == nullptr || ancien == anciens.end()) continue;
      for (const char* cle : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex", "premier_acces"})
        if (const auto champ = ancien->find(cle); champ != ancien->end()) (*pousse)[cle] = *champ;
    }
    for (auto& session : etat.sessions) {
      const Json* compte = wifi::compteParId(etat, wifi::texte(session, "compte_id"));
      if (compte == nullptr || !wifi::estVrai(*compte, "actif")) session["revoquee"] = true;
    }
  }
  if (Json* v = valeur("invitations"); v && v->is_array() && !etat.invitations_modifiees)
    etat.invitations = std::move(v->get_ref<Json::array_t&>());

  // A snapshot built before the owner's last pull still shows the collaborators' changes.
  TablesWifi anciennes;
  if (pousse.tables) {
    anciennes = std::move(etat.tables);
    etat.tables = std::move(*pousse.tables);
    // The answer written for the old tables holds their text: `anciennes` frees it, not the lock's holder.
    etat.texteSnapshot.courant.reset();
    etat.octets_donnees = pousse.octets;
    for (const auto& operation : etat.mutations) {
      rejouerOperation(etat.tables, operation);
      if (const auto record = operation.find("record"); record != operation.end())
        etat.octets_donnees += record->dump().size();
    }
  }
  if (Json* v = valeur("tombstones"); v && v->is_array())
    etat.tombstones = std::move(v->get_ref<Json::array_t&>());

  wifi::augmenterRevision(etat);
  return anciennes;
}

void appliquerFichesProprietaire(EtatServeurWifi& etat, const Json& delta) {
  if (!delta.is_object()) return;
  if (const auto operations = delta.find("operations"); operations != delta.end() && operations->is_array()) {
    for (const auto& operation : *operations)
      if (operation.is_object()) rejouerOperation(etat.tables, operation);
    // Operations accepted since the owner's pull stay on top, as after a full push. The data
    // measure is left as it is: collaborators' upserts of these records were counted already.
    for (const auto& operation : etat.mutations) rejouerOperation(etat.tables, operation);
  }
  if (const auto tombstones = delta.find("tombstones"); tombstones != delta.end() && tombstones->is_array())
    etat.tombstones = tombstones->get<Json::array_t>();
  wifi::augmenterRevision(etat);
}

Json objetStatut(const EtatServeurWifi& etat, bool actif, std::uint64_t maintenantMs) {
  return {{"actif", actif},
          {"ip", etat.ip},
          {"port", etat.port},
          {"url_base", actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : ""},
          {"sessions", wifi::sessionsActives(etat, maintenantMs)},
          {"revision", etat.revision}};
}

Json tirerMutations(EtatServeurWifi& etat, std::uint64_t maintenantMs) {
  Json resultat = {{"mutations", etat.mutations},
                   {"comptes_maj", etat.comptes_modifies ? Json(etat.comptes) : Json(nullptr)},
                   {"invitations_maj", etat.invitations_modifiees ? Json(etat.invitations) : Json(nullptr)},
                   {"sessions", wifi::sessionsActives(etat, maintenantMs)},
                   {"revision", etat.revision}};
  etat.mutations.clear();
  etat.comptes_modifies = false;
  etat.premiers_acces_non_tires.clear();
  etat.invitations_modifiees = false;
  return resultat;
}

}  // namespace mirelo
