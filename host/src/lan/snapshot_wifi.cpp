// What the owner's page exchanges with the server: snapshot pushes, the status
// and the pull of the collaborators' operations.
#include "lan/api_wifi.hpp"

#include <algorithm>
#include <iterator>
#include <span>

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

// The operations no pull has handed yet: a push or a delta the owner built after a pull
// already holds the ones it handed.
std::span<const OperationRetenue> nonRemises(const EtatServeurWifi& etat) {
  const std::uint64_t remises = etat.mutations_remises > etat.mutations_acquittees
                                    ? etat.mutations_remises - etat.mutations_acquittees
                                    : 0;
  return std::span(etat.mutations).subspan(std::min<std::size_t>(remises, etat.mutations.size()));
}

// Merges the owner's pushed invitations with ours, code by code: the later state of an
// invitation wins (the owner's on a tie), and a code only one side knows is kept.
int rangStatut(const Json& invitation) {
  const std::string statut = wifi::texte(invitation, "statut");
  if (statut == "consommee" || statut == "annulee") return 3;
  if (statut == "expiree") return 2;
  if (statut == "reservee") return 1;
  return 0;
}

std::vector<Json> fusionnerInvitations(std::vector<Json> poussees, const std::vector<Json>& nos) {
  for (const auto& notre : nos) {
    const std::string code = wifi::texte(notre, "code");
    const auto meme = std::find_if(poussees.begin(), poussees.end(),
                                   [&](const Json& p) { return p.is_object() && wifi::texte(p, "code") == code; });
    if (meme == poussees.end())
      poussees.push_back(notre);
    else if (rangStatut(notre) > rangStatut(*meme))
      *meme = notre;
  }
  return poussees;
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
  // Invitations the server changed and the owner has not pulled yet are merged, not lost: an
  // invitation made meanwhile must reach the server too.
  if (Json* v = valeur("invitations"); v && v->is_array()) {
    auto& poussees = v->get_ref<Json::array_t&>();
    etat.invitations = etat.invitations_modifiees ? fusionnerInvitations(std::move(poussees), etat.invitations)
                                                  : std::move(poussees);
  }

  // A snapshot built before the owner's last pull still shows the collaborators' changes.
  TablesWifi anciennes;
  if (pousse.tables) {
    anciennes = std::move(etat.tables);
    etat.tables = std::move(*pousse.tables);
    // The answer written for the old tables holds their text: `anciennes` frees it, not the lock's holder.
    etat.texteSnapshot.courant.reset();
    etat.octets_donnees = pousse.octets;
    for (const auto& retenue : nonRemises(etat)) {
      const Json& operation = retenue.valeur;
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
    for (const auto& retenue : nonRemises(etat)) rejouerOperation(etat.tables, retenue.valeur);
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

namespace {

// Drops the operations up to `curseur`, as far as a pull handed them, and writes the state file.
// When that write fails they stay, and the next pull hands them again.
void acquitterMutations(EtatServeurWifi& etat, std::uint64_t curseur, ServicesLan& services) {
  const std::uint64_t fin = std::min(curseur, etat.mutations_remises);
  if (fin <= etat.mutations_acquittees) return;
  const auto nombre = static_cast<std::ptrdiff_t>(
      std::min<std::uint64_t>(fin - etat.mutations_acquittees, etat.mutations.size()));
  std::vector<OperationRetenue> acquittees(std::make_move_iterator(etat.mutations.begin()),
                                           std::make_move_iterator(etat.mutations.begin() + nombre));
  etat.mutations.erase(etat.mutations.begin(), etat.mutations.begin() + nombre);
  etat.mutations_acquittees += static_cast<std::uint64_t>(nombre);
  if (services.ecrireFichierEtat(etat)) return;
  etat.mutations.insert(etat.mutations.begin(), std::make_move_iterator(acquittees.begin()),
                        std::make_move_iterator(acquittees.end()));
  etat.mutations_acquittees -= static_cast<std::uint64_t>(nombre);
}

}  // namespace

Json tirerMutations(EtatServeurWifi& etat, std::uint64_t maintenantMs) {
  etat.mutations_remises = etat.mutations_acquittees + etat.mutations.size();
  Json resultat = {{"mutations", etat.mutations},
                   {"comptes_maj", etat.comptes_modifies ? Json(etat.comptes) : Json(nullptr)},
                   {"invitations_maj", etat.invitations_modifiees ? Json(etat.invitations) : Json(nullptr)},
                   {"sessions", wifi::sessionsActives(etat, maintenantMs)},
                   {"revision", etat.revision},
                   {"curseur", etat.mutations_remises}};
  etat.comptes_modifies = false;
  etat.premiers_acces_non_tires.clear();
  etat.invitations_modifiees = false;
  return resultat;
}

Json tirerMutations(EtatServeurWifi& etat, std::optional<std::uint64_t> acquitter, ServicesLan& services) {
  if (acquitter) acquitterMutations(etat, *acquitter, services);
  return tirerMutations(etat, services.maintenantMs());
}

}  // namespace mirelo
