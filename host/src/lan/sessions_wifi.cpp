// Sessions: the check made for every authenticated request, revocation, the
// list shown to the owner and the state file that carries them across restarts.
#include "lan/api_wifi.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include "lan/outils_wifi.hpp"
#include "lan/sha256.hpp"

namespace mirelo {

using wifi::Json;

namespace {

bool sessionActive(const Json& session, std::uint64_t maintenantMs) {
  const auto expire = wifi::entier(session, "expire_le_ms");
  if (wifi::estVrai(session, "revoquee") || !expire || *expire <= maintenantMs) return false;
  const std::uint64_t derniere = wifi::entier(session, "derniere_activite_ms").value_or(0);
  return derniere >= maintenantMs || maintenantMs - derniere <= wifi::INACTIVITE_MAX_MS;
}

}  // namespace

bool egauxTempsConstant(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool revoquerSession(EtatServeurWifi& etat, std::string_view token) {
  if (token.empty()) return false;
  // The owner names a session by its digest, a collaborator by its token.
  const std::string empreinte = sha256Hex(token);
  bool revoquee = false;
  for (auto& session : etat.sessions) {
    const std::string sienne = wifi::texte(session, "token_sha256");
    if (!wifi::estVrai(session, "revoquee") &&
        (egauxTempsConstant(sienne, token) || egauxTempsConstant(sienne, empreinte))) {
      session["revoquee"] = true;
      revoquee = true;
    }
  }
  return revoquee;
}

bool revoquerSessionDurablement(EtatServeurWifi& etat, std::string_view token, ServicesLan& services) {
  std::vector<Json> avant = etat.sessions;
  if (!revoquerSession(etat, token) || services.ecrireFichierEtat(etat)) return true;
  etat.sessions = std::move(avant);
  return false;
}

namespace {

// A string as JSON text, as a tree of it would be written: most (ids) need no escape.
void ajouterChaine(std::string& texte, const std::string& chaine) {
  const bool simple = std::all_of(chaine.begin(), chaine.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  });
  if (simple)
    texte.append(1, '"').append(chaine).append(1, '"');
  else
    texte += Json(chaine).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string contenuFichierEtat(const EtatServeurWifi& etat) {
  // The pending operations travel in the same write as their ids: after a restart an
  // operation is either known and still to be acknowledged, or unknown and applied afresh.
  // This runs under the lock for every group of operations, while up to thousands wait for
  // the owner's pull: their texts, written once when accepted, are copied into one string
  // sized beforehand.
  std::size_t taille = 128 + etat.sessions.size() * 512;
  for (const auto& id : etat.applied_op_uuids) taille += id.size() + 3;
  for (const auto& operation : etat.mutations) taille += operation.texte.size() + 1;
  std::string texte;
  texte.reserve(taille);
  const auto liste = [&](const char* cle, const auto& elements, const auto& ajouter) {
    texte += texte.empty() ? "{\"" : ",\"";
    texte.append(cle).append("\":[");
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) texte += ',';
      ajouter(elements[i]);
    }
    texte += ']';
  };
  liste("sessions", etat.sessions,
        [&](const Json& session) { texte += session.dump(-1, ' ', false, Json::error_handler_t::replace); });
  liste("applied_op_uuids", etat.applied_op_uuids, [&](const std::string& id) { ajouterChaine(texte, id); });
  texte += ",\"revision\":" + std::to_string(etat.revision);
  liste("mutations", etat.mutations, [&](const OperationRetenue& operation) { texte += operation.texte; });
  texte.append(",\"mutations_acquittees\":").append(std::to_string(etat.mutations_acquittees)).append(1, '}');
  return texte;
}

void fusionnerFichierEtat(EtatServeurWifi& etat, std::string_view contenu, std::uint64_t maintenantMs) {
  const bool premiereFusion = !etat.operations_fichier_reprises;
  etat.operations_fichier_reprises = true;
  const Json fichier = Json::parse(contenu, nullptr, false);
  if (!fichier.is_object()) return;

  // Only once per process: later the file holds at most what memory holds, or operations already pulled.
  if (const auto it = fichier.find("mutations"); premiereFusion && it != fichier.end() && it->is_array()) {
    const auto dejaLa = [&](const std::string& op) {
      return std::any_of(etat.mutations.begin(), etat.mutations.end(),
                         [&](const OperationRetenue& m) { return wifi::texte(m.valeur, "op_uuid") == op; });
    };
    std::vector<OperationRetenue> reprises;
    for (const auto& operation : *it)
      if (const std::string op = operation.is_object() ? wifi::texte(operation, "op_uuid") : "";
          !op.empty() && !dejaLa(op))
        reprises.emplace_back(operation);
    etat.mutations.insert(etat.mutations.begin(), std::make_move_iterator(reprises.begin()),
                          std::make_move_iterator(reprises.end()));
    // The numbering goes on from the file's, so that a cursor never names another operation.
    if (const auto acquittees = wifi::entier(fichier, "mutations_acquittees"))
      etat.mutations_acquittees = etat.mutations_remises = *acquittees;
  }

  if (const auto it = fichier.find("sessions"); it != fichier.end() && it->is_array()) {
    etat.sessions.clear();
    for (const auto& session : *it) {
      // A session holding its token in clear was not written here: it must not let its reader in.
      if (!session.is_object() || session.contains("token") || wifi::texte(session, "token_sha256").empty()) continue;
      const auto expire = wifi::entier(session, "expire_le_ms");
      if (wifi::estVrai(session, "revoquee") || !expire || *expire <= maintenantMs) continue;
      etat.sessions.push_back(session);
    }
  }
  if (const auto it = fichier.find("applied_op_uuids"); it != fichier.end() && it->is_array()) {
    etat.applied_op_uuids.clear();
    for (const auto& id : *it)
      if (id.is_string()) etat.applied_op_uuids.push_back(id.get<std::string>());
  }
  if (const auto revision = wifi::entier(fichier, "revision"); revision && *revision > etat.revision)
    etat.revision = *revision;
}

namespace wifi {

void purgerSessions(EtatServeurWifi& etat, std::uint64_t maintenantMs) {
  std::erase_if(etat.sessions, [&](const Json& session) { return !sessionActive(session, maintenantMs); });
}

Json sessionsActives(const EtatServeurWifi& etat, std::uint64_t maintenantMs) {
  Json liste = Json::array();
  for (const auto& session : etat.sessions) {
    if (!sessionActive(session, maintenantMs)) continue;
    Json vue = {{"token", texte(session, "token_sha256")}};
    for (const auto& champ : session.items())
      if (champ.key() != "token_sha256") vue[champ.key()] = champ.value();
    liste.push_back(std::move(vue));
  }
  return liste;
}

bool sessionOuverte(const EtatServeurWifi& etat, const std::optional<std::string>& jeton, std::uint64_t maintenantMs) {
  if (!jeton || jeton->empty()) return false;
  const std::string empreinte = sha256Hex(*jeton);
  for (const auto& session : etat.sessions) {
    if (!egauxTempsConstant(texte(session, "token_sha256"), empreinte)) continue;
    if (!sessionActive(session, maintenantMs)) return false;
    const auto compte = std::find_if(etat.comptes.begin(), etat.comptes.end(),
                                     [&](const Json& c) { return texte(c, "id") == texte(session, "compte_id"); });
    return compte != etat.comptes.end() && estVrai(*compte, "actif");
  }
  return false;
}

ControleSession verifierSession(EtatServeurWifi& etat, const std::optional<std::string>& jeton,
                                std::uint64_t maintenantMs) {
  if (!jeton || jeton->empty()) return {nullptr, "Jeton de session manquant."};
  const std::string empreinte = sha256Hex(*jeton);
  Json* session = nullptr;
  for (auto& candidate : etat.sessions)
    if (egauxTempsConstant(texte(candidate, "token_sha256"), empreinte)) {
      session = &candidate;
      break;
    }
  if (session == nullptr) return {nullptr, "Session inconnue ou expirée."};
  if (estVrai(*session, "revoquee"))
    return {nullptr, estVrai(*session, "expiree") ? "Session expirée. Reconnectez-vous."
                                                  : "Session révoquée par le Propriétaire."};

  // An expired session is marked as such, so that its later requests are not told the owner revoked it.
  const auto expirer = [&] {
    (*session)["revoquee"] = true;
    (*session)["expiree"] = true;
  };
  if (entier(*session, "expire_le_ms").value_or(0) < maintenantMs) {
    expirer();
    return {nullptr, "Session expirée (durée maximale de 24 heures atteinte)."};
  }
  const std::uint64_t derniere = entier(*session, "derniere_activite_ms").value_or(0);
  if (derniere < maintenantMs && maintenantMs - derniere > INACTIVITE_MAX_MS) {
    expirer();
    return {nullptr, "Session expirée après 5 minutes d'inactivité."};
  }
  Json* compte = compteParId(etat, texte(*session, "compte_id"));
  if (compte == nullptr) return {nullptr, "Compte collaborateur introuvable."};
  if (!estVrai(*compte, "actif")) {
    (*session)["revoquee"] = true;
    return {nullptr, "Ce compte a été révoqué par le Propriétaire."};
  }
  (*session)["derniere_activite_ms"] = maintenantMs;
  return {compte, ""};
}

}  // namespace wifi

}  // namespace mirelo
