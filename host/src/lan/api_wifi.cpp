// The JSON endpoints under "/api/wifi/" that collaborators' browsers call.
#include "lan/api_wifi.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <vector>
#include <utility>

#include "lan/outils_wifi.hpp"
#include "lan/sha256.hpp"
#include "lan/tentatives_wifi.hpp"

namespace mirelo {

using wifi::Json;

namespace {

constexpr std::size_t MAX_OPERATIONS_RETENUES = 1000;
constexpr std::size_t MAX_CARACTERES_APPAREIL = 80;
// Records are flat; a deeper body would only serve to exhaust the stack when copied or written.
constexpr std::size_t PROFONDEUR_MAX_CORPS = 64;
// A body is read before the state lock is taken, and these keep reading it short. A record
// has at most 1,000 fields; a body of more values is not an operation, and copying or
// writing it out under the lock would stall every other request.
constexpr std::size_t MAX_VALEURS_CORPS = 4'096;
constexpr std::size_t MAX_CLES_OBJET_CORPS = 1'000;
// Only a push of records carries more than a few short fields: a record up to 1 MiB.
constexpr std::uint64_t TAILLE_MAX_ENREGISTREMENT = 1024 * 1024;
constexpr std::uint64_t TAILLE_MAX_CORPS_MUTATION = TAILLE_MAX_ENREGISTREMENT + TAILLE_MAX_CORPS_SANS_SESSION;
// Collaborators cannot grow the server's copy of the data past this; the owner's pushes are not capped.
constexpr std::uint64_t TAILLE_MAX_DONNEES = 256ull * 1024 * 1024;
// Each login adds a session; beyond this many live ones for an account, its oldest goes.
constexpr std::size_t MAX_SESSIONS_PAR_COMPTE = 32;

// The tables of the five modules: the only ones a collaborator may write.
constexpr std::array<std::string_view, 5> TABLES_MODULES = {"projets_vie", "etapes_jalons", "budget_depenses",
                                                            "prestataires_contacts", "demarches_epargne"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> ROUTES = {{
    {"GET", "/api/wifi/info"},
    {"GET", "/api/wifi/salt"},
    {"POST", "/api/wifi/rejoindre"},
    {"POST", "/api/wifi/login"},
    {"POST", "/api/wifi/logout"},
    {"GET", "/api/wifi/snapshot"},
    {"POST", "/api/wifi/mutate"},
}};

ReponseHttp refus(int code, const std::string& message) {
  return reponseJson(code, Json{{"ok", false}, {"erreur", message}});
}

bool estHexMinuscule(const std::string& texte, std::size_t longueur) {
  return texte.size() == longueur && std::all_of(texte.begin(), texte.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Builds a body's value and stops at once past a limit, so that no body costs more than
// a bounded time; each step is constant time but the search for a repeated key, bounded
// by the key limit.
class LecteurCorps {
 public:
  enum class Arret { aucun, profondeur, taille };
  Json racine;
  Arret arret = Arret::aucun;

  bool null() { return placer(nullptr) != nullptr; }
  bool boolean(bool v) { return placer(v) != nullptr; }
  bool number_integer(Json::number_integer_t v) { return placer(v) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t v) { return placer(v) != nullptr; }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return placer(v) != nullptr; }
  bool string(Json::string_t& v) { return placer(std::move(v)) != nullptr; }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return ouvrir(Json::object()); }
  bool start_array(std::size_t) { return ouvrir(Json::array()); }
  bool end_object() { return fermer(); }
  bool end_array() { return fermer(); }
  bool key(Json::string_t& cle) {
    Json& objet = *pile.back();
    if (objet.size() >= MAX_CLES_OBJET_CORPS) return arreter(Arret::taille);
    cible = &objet[cle];
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  std::vector<Json*> pile;  // the open arrays and objects, innermost last
  Json* cible = nullptr;     // the place of the value after a key
  std::size_t valeurs = 0;

  bool arreter(Arret raison) {
    arret = raison;
    return false;
  }
  // Values already closed may move when their parent grows; the open ones never do.
  template <class T>
  Json* placer(T&& v) {
    if (++valeurs > MAX_VALEURS_CORPS) {
      arret = Arret::taille;
      return nullptr;
    }
    if (pile.empty()) return &(racine = Json(std::forward<T>(v)));
    Json& parent = *pile.back();
    if (parent.is_array()) {
      parent.push_back(Json(std::forward<T>(v)));
      return &parent.back();
    }
    *cible = Json(std::forward<T>(v));
    return cible;
  }
  bool ouvrir(Json vide) {
    if (pile.size() >= PROFONDEUR_MAX_CORPS) return arreter(Arret::profondeur);
    Json* place = placer(std::move(vide));
    if (place == nullptr) return false;
    pile.push_back(place);
    return true;
  }
  bool fermer() {
    pile.pop_back();
    return true;
  }
};

ReponseHttp tropVolumineuse() { return refus(413, "Requête trop volumineuse."); }

std::string premiersCaracteres(const std::string& texte, std::size_t n) {
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const bool debutCaractere = (static_cast<unsigned char>(texte[i]) & 0xC0) != 0x80;
    if (debutCaractere && caracteres++ == n) return texte.substr(0, i);
  }
  return texte;
}

Json* compteParIdentifiant(EtatServeurWifi& etat, const std::string& identifiant) {
  for (auto& compte : etat.comptes)
    if (compte.is_object() && wifi::minuscules(wifi::texte(compte, "identifiant")) == identifiant) return &compte;
  return nullptr;
}

bool aMotDePasse(const Json& compte) { return !wifi::texte(compte, "mot_de_passe_hash_hex").empty(); }

std::string roleOuOperateur(const Json& compte) {
  const std::string role = wifi::texte(compte, "role");
  return role.empty() ? "operateur" : role;
}

ReponseHttp info(const EtatServeurWifi& etat) {
  const auto nom = etat.structure.is_object() ? etat.structure.find("nomOrganisme") : etat.structure.end();
  const bool nomConnu = nom != etat.structure.end() && nom->is_string();
  return reponseJson(200, Json{{"mode_principal", true},
                               {"app_nom", etat.app_nom},
                               {"app_version", etat.app_version},
                               {"structure_nom", nomConnu ? nom->get<std::string>() : "Mon Entreprise"},
                               {"revision", etat.revision}});
}

ReponseHttp sel(EtatServeurWifi& etat, const RequeteHttp& lue, std::uint64_t maintenantMs,
                JournalServeurWifi* journal) {
  if (auto refus = wifi::limiterDemandes(etat, lue.adressePair, maintenantMs, journal)) return std::move(*refus);
  std::string_view requete = lue.requete;
  std::string identifiant;
  while (true) {
    const auto fin = requete.find('&');
    const std::string_view partie = requete.substr(0, fin);
    const auto egal = partie.find('=');
    if (partie.substr(0, egal) == "identifiant") {
      if (egal != std::string_view::npos)
        identifiant = wifi::minuscules(wifi::sansEspaces(decoderChemin(partie.substr(egal + 1))));
      break;
    }
    if (fin == std::string_view::npos) break;
    requete.remove_prefix(fin + 1);
  }

  const Json* compte = compteParIdentifiant(etat, identifiant);
  if (compte == nullptr) return refus(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  if (!wifi::estVrai(*compte, "actif")) return refus(403, "Ce compte a été révoqué par le Propriétaire.");
  return reponseJson(200, Json{{"ok", true},
                               {"sel_hex", wifi::texte(*compte, "sel_hex")},
                               {"a_mot_de_passe", aMotDePasse(*compte)},
                               {"premier_acces", wifi::estVrai(*compte, "premier_acces")}});
}

ReponseHttp rejoindre(EtatServeurWifi& etat, const Json& corps, const std::string& adresse,
                      std::uint64_t maintenantMs, JournalServeurWifi* journal) {
  if (auto refus = wifi::refusAdhesion(etat, adresse, maintenantMs)) return std::move(*refus);

  const std::string code = wifi::sansEspaces(wifi::texte(corps, "code"));
  const auto invitation = std::find_if(etat.invitations.begin(), etat.invitations.end(),
                                       [&](const Json& i) { return i.is_object() && wifi::texte(i, "code") == code; });
  if (invitation == etat.invitations.end()) {
    wifi::noterCodeFaux(etat, adresse, maintenantMs, journal);
    return refus(404, "Code d'invitation introuvable sur l'appareil maître.");
  }

  const std::string statut = wifi::texte(*invitation, "statut");
  if (statut == "consommee") return refus(400, "Cette invitation a déjà été utilisée.");
  if (statut == "annulee") return refus(400, "Cette invitation a été annulée.");
  if (const auto expire = wifi::entier(*invitation, "expire_le_ms"); expire && *expire != 0 && *expire < maintenantMs) {
    (*invitation)["statut"] = "expiree";
    etat.invitations_modifiees = true;
    return refus(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }

  const std::string collaborateurId = wifi::texte(*invitation, "collaborateur_id");
  const std::string identifiant = wifi::minuscules(wifi::texte(*invitation, "identifiant"));
  const auto compte = std::find_if(etat.comptes.begin(), etat.comptes.end(), [&](const Json& c) {
    return c.is_object() &&
           (wifi::texte(c, "id") == collaborateurId || wifi::minuscules(wifi::texte(c, "identifiant")) == identifiant);
  });
  if (compte == etat.comptes.end()) return refus(404, "Compte collaborateur associé introuvable.");
  if (!wifi::estVrai(*compte, "actif")) return refus(403, "Ce compte collaborateur a été révoqué.");

  (*invitation)["statut"] = "reservee";
  etat.invitations_modifiees = true;
  return reponseJson(200, Json{{"ok", true},
                               {"identifiant", wifi::texte(*compte, "identifiant")},
                               {"nom_complet", wifi::texte(*compte, "nom_complet")},
                               {"role", roleOuOperateur(*compte)},
                               {"premier_acces", wifi::estVrai(*compte, "premier_acces")},
                               {"a_mot_de_passe", aMotDePasse(*compte)},
                               {"sel_hex", wifi::texte(*compte, "sel_hex")}});
}

ReponseHttp refusEnregistrement() {
  ReponseHttp reponse = refus(503, MESSAGE_ENREGISTREMENT_IMPOSSIBLE);
  reponse.reessayerApresS = 5;  // a full disk may take longer, but the page retries anyway
  return reponse;
}

ReponseHttp login(EtatServeurWifi& etat, const Json& corps, const std::string& adresse, ServicesLan& services,
                  JournalServeurWifi* journal) {
  const std::string identifiant = wifi::minuscules(wifi::sansEspaces(wifi::texte(corps, "identifiant")));
  const std::string codeInvite = wifi::sansEspaces(wifi::texte(corps, "code_invite"));
  const std::string nouveauSel = wifi::texte(corps, "nouveau_sel_hex");
  const std::string nouveauPin = wifi::texte(corps, "nouveau_pin_hash_hex");
  const std::string nouveauMdp = wifi::texte(corps, "nouveau_mdp_hash_hex");
  const auto appareil = corps.find("device_label");
  const std::string libelleAppareil = appareil != corps.end() && appareil->is_string()
                                          ? premiersCaracteres(appareil->get<std::string>(), MAX_CARACTERES_APPAREIL)
                                          : "Appareil collaborateur";

  const std::uint64_t maintenant = services.maintenantMs();
  if (auto refus = wifi::refusLoginAdresse(etat, adresse, maintenant)) return std::move(*refus);
  Json* compte = compteParIdentifiant(etat, identifiant);
  if (compte == nullptr) {
    // Unknown identifiers take from the same allowance as salt reads: accounts cannot be listed quickly.
    if (auto refus = wifi::limiterDemandes(etat, adresse, maintenant, journal)) return std::move(*refus);
    return refus(401, "Identifiant introuvable sur l'appareil maître.");
  }
  if (auto refus = wifi::refusLoginCompte(etat, identifiant, adresse, maintenant)) return std::move(*refus);
  if (!wifi::estVrai(*compte, "actif")) return refus(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
  // Both are compared and one message answers either failure, so the PIN cannot be found apart from the password.
  const bool pinJuste = egauxTempsConstant(wifi::texte(corps, "pin_hash_hex"), wifi::texte(*compte, "pin_hash_hex"));
  const bool mdpJuste = !aMotDePasse(*compte) || egauxTempsConstant(wifi::texte(corps, "mot_de_passe_hash_hex"),
                                                                    wifi::texte(*compte, "mot_de_passe_hash_hex"));
  if (!pinJuste || !mdpJuste) {
    wifi::noterEchecLogin(etat, identifiant, adresse, maintenant, journal);
    return refus(401, "Identifiant, mot de passe ou PIN incorrect.");
  }

  // What a login changes, kept to be put back if the state file cannot be written: a login
  // answered 200 must survive a restart (its session, the new credentials, the code's use).
  const Json compteAvant = *compte;
  const auto invitationsAvant = etat.invitations;
  const auto sessionsAvant = etat.sessions;
  const auto premiersAccesAvant = etat.premiers_acces_non_tires;
  const bool comptesModifiesAvant = etat.comptes_modifies;
  const bool invitationsModifieesAvant = etat.invitations_modifiees;

  if (wifi::estVrai(*compte, "premier_acces")) {
    // The page sends a 16-byte salt and two SHA-256 digests, all in lower-case hex.
    if (!estHexMinuscule(nouveauSel, 32) || !estHexMinuscule(nouveauPin, 64) || !estHexMinuscule(nouveauMdp, 64))
      return refus(400,
                   "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
                   "nouveau PIN à 6 chiffres.");
    (*compte)["sel_hex"] = nouveauSel;
    (*compte)["pin_hash_hex"] = nouveauPin;
    (*compte)["mot_de_passe_hash_hex"] = nouveauMdp;
    (*compte)["premier_acces"] = false;
    etat.comptes_modifies = true;
    const std::string id = wifi::texte(*compte, "id");
    auto& enAttente = etat.premiers_acces_non_tires;
    if (std::find(enAttente.begin(), enAttente.end(), id) == enAttente.end()) enAttente.push_back(id);
  }
  wifi::oublierEchecsLogin(etat, identifiant, adresse);

  // The owner's list shows who used the code and when; a code the owner cancelled stays cancelled,
  // and a code already used keeps its first use.
  if (!codeInvite.empty())
    for (auto& invitation : etat.invitations) {
      if (!invitation.is_object() || wifi::texte(invitation, "code") != codeInvite) continue;
      const std::string statut = wifi::texte(invitation, "statut");
      if (statut == "annulee" || statut == "consommee") continue;
      invitation["statut"] = "consommee";
      invitation["utilisee_par"] = wifi::texte(*compte, "identifiant");
      invitation["utilisee_le_ms"] = maintenant;
      etat.invitations_modifiees = true;
    }

  // Only the digest of the token is kept: reading the state file must not let anyone in.
  const std::string token = services.nouveauJeton();
  wifi::purgerSessions(etat, maintenant);
  const std::string compteId = wifi::texte(*compte, "id");
  const auto duCompte = [&](const Json& session) { return wifi::texte(session, "compte_id") == compteId; };
  // Sessions are kept in login order: the first of the account's is its oldest.
  if (static_cast<std::size_t>(std::count_if(etat.sessions.begin(), etat.sessions.end(), duCompte)) >=
      MAX_SESSIONS_PAR_COMPTE)
    etat.sessions.erase(std::find_if(etat.sessions.begin(), etat.sessions.end(), duCompte));
  etat.sessions.push_back(Json{{"token_sha256", sha256Hex(token)},
                               {"compte_id", compteId},
                               {"identifiant", wifi::texte(*compte, "identifiant")},
                               {"nom_complet", wifi::texte(*compte, "nom_complet")},
                               {"role", roleOuOperateur(*compte)},
                               {"device_label", libelleAppareil},
                               {"cree_le_ms", maintenant},
                               {"derniere_activite_ms", maintenant},
                               {"expire_le_ms", maintenant + wifi::DUREE_SESSION_MS},
                               {"revoquee", false}});
  if (!services.ecrireFichierEtat(etat)) {
    *compte = compteAvant;
    etat.invitations = invitationsAvant;
    etat.sessions = sessionsAvant;
    etat.premiers_acces_non_tires = premiersAccesAvant;
    etat.comptes_modifies = comptesModifiesAvant;
    etat.invitations_modifiees = invitationsModifieesAvant;
    return refusEnregistrement();
  }
  return reponseJson(200, Json{{"ok", true},
                               {"token", token},
                               {"compte", wifi::vuePublique(*compte)},
                               {"structure", etat.structure},
                               {"revision", etat.revision}});
}

// A token that names no live session changes nothing, so nothing is written.
ReponseHttp logout(EtatServeurWifi& etat, const RequeteHttp& requete, ServicesLan& services) {
  if (requete.jeton && !revoquerSessionDurablement(etat, *requete.jeton, services))
    return refus(503, MESSAGE_ENREGISTREMENT_IMPOSSIBLE);
  return reponseJson(200, Json{{"ok", true}});
}

// What the operations applied since the state file was last written changed, recorded
// before the first of them changes anything.
EtatServeurWifi::OperationsNonEcrites& nonEcrites(EtatServeurWifi& etat) {
  if (!etat.nonEcrites) {
    auto& n = etat.nonEcrites.emplace();
    n.mutations = etat.mutations.size();
    n.applied_op_uuids = etat.applied_op_uuids;
    n.revision = etat.revision;
    n.octets_donnees = etat.octets_donnees;
  }
  return *etat.nonEcrites;
}

void garderTombstones(EtatServeurWifi& etat) {
  auto& n = nonEcrites(etat);
  if (!n.tombstones) n.tombstones = etat.tombstones;
}

// Records the operation as applied and pending. The state file is written afterwards, once
// for every operation applied together (ecrireOperations).
void enregistrerOperation(EtatServeurWifi& etat, const std::string& opUuid, Json operation) {
  nonEcrites(etat);
  etat.applied_op_uuids.push_back(opUuid);
  etat.mutations.emplace_back(std::move(operation));
  wifi::augmenterRevision(etat);
}

// Takes back every operation not written yet, the last first.
void annulerOperations(EtatServeurWifi& etat) {
  auto& n = *etat.nonEcrites;
  for (auto it = n.tables.rbegin(); it != n.tables.rend(); ++it) {
    if (it->absente) {
      std::erase_if(etat.tables.tables, [&](const TableTexte& t) { return t.nom == it->nom; });
      continue;
    }
    TableTexte* table = etat.tables.trouver(it->nom);
    if (table == nullptr) continue;
    if (it->avant) {
      *table = std::move(*it->avant);
    } else if (it->ancienne) {
      table->fiches[it->position] = std::move(*it->ancienne);
    } else if (!table->fiches.empty()) {  // appended
      const auto indexe = table->parId.find(table->fiches.back().id);
      if (indexe != table->parId.end() && indexe->second == table->fiches.size() - 1) table->parId.erase(indexe);
      table->fiches.pop_back();
    }
  }
  etat.tables.modifiees();
  etat.mutations.erase(etat.mutations.begin() + static_cast<std::ptrdiff_t>(n.mutations), etat.mutations.end());
  etat.applied_op_uuids = std::move(n.applied_op_uuids);
  etat.revision = n.revision;
  etat.octets_donnees = n.octets_donnees;
  if (n.tombstones) etat.tombstones = std::move(*n.tombstones);
  etat.nonEcrites.reset();
}

// An operation answered 200 must survive a restart, and one refused is applied afresh when
// sent again: when the file cannot be written, the operations are taken back. False then.
bool ecrireOperations(EtatServeurWifi& etat, ServicesLan& services) {
  if (!etat.nonEcrites) return true;
  if (services.ecrireFichierEtat(etat)) {
    etat.nonEcrites.reset();
    return true;
  }
  annulerOperations(etat);
  return false;
}

ReponseHttp muter(EtatServeurWifi& etat, const Json& compte, const Json& corps, std::uint64_t octetsCorps,
                  ServicesLan& services) {
  // Any role but the three that may write has the reader's rights, a missing one included.
  const std::string role = wifi::texte(compte, "role");
  const bool peutEcrire = role == "proprietaire" || role == "gestionnaire" || role == "operateur";
  // A reader is refused before anything it sent is looked at.
  if (!peutEcrire) return refus(403, "Rôle Lecteur : accès strictement en lecture seule.");
  std::string utilisateur = wifi::texte(compte, "identifiant");
  if (utilisateur.empty()) utilisateur = "collab";
  const std::string type = wifi::texte(corps, "type");
  const std::string table = wifi::texte(corps, "table");
  const std::string opUuid = wifi::texte(corps, "op_uuid");
  const bool force = wifi::estVrai(corps, "force");

  if (type == "delete" && role == "operateur")
    return refus(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  if (table.empty() || opUuid.empty()) return refus(400, "Paramètres de mutation incomplets (table/op_uuid).");
  if (std::find(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end(), opUuid) != etat.applied_op_uuids.end())
    return reponseJson(200, Json{{"ok", true}, {"idempotent", true}, {"revision", etat.revision}});
  // Other names (the accounts, the settings, the journal) are the owner's alone.
  if (std::find(TABLES_MODULES.begin(), TABLES_MODULES.end(), table) == TABLES_MODULES.end())
    return refus(400, "Table inconnue.");
  const std::string maintenant = wifi::texteIso(services.maintenantMs());

  const auto retirerTombstones = [&](const std::string& id) {
    const auto correspond = [&](const Json& t) { return wifi::texte(t, "table") == table && wifi::texte(t, "id") == id; };
    if (std::none_of(etat.tombstones.begin(), etat.tombstones.end(), correspond)) return;
    garderTombstones(etat);
    std::erase_if(etat.tombstones, correspond);
  };

  if (type == "upsert") {
    const auto recu = corps.find("record");
    if (recu == corps.end() || !recu->is_object()) return refus(400, "Enregistrement manquant.");
    const std::string id = wifi::texte(*recu, "id");
    if (id.empty()) return refus(400, "Identifiant d'enregistrement manquant.");
    const auto versionBase = wifi::entier(corps, "base_version");
    if (etat.octets_donnees + octetsCorps > TAILLE_MAX_DONNEES) return tropVolumineuse();

    const TableTexte* existante = etat.tables.trouver(table);
    const bool dejaListe = existante != nullptr && existante->liste;
    std::optional<std::size_t> position;
    if (dejaListe) position = existante->position(id);
    std::uint64_t version = 1;
    std::string creeLe = maintenant;
    if (position) {
      const Json stocke = Json::parse(existante->fiches[*position].texte());
      const std::uint64_t actuelle = wifi::entier(stocke, "version_enregistrement").value_or(1);
      if (versionBase && !force && *versionBase < actuelle)
        return reponseJson(409, Json{{"ok", false},
                                     {"conflit", true},
                                     {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                     {"current", stocke},
                                     {"revision", etat.revision}});
      // Saturates rather than wrapping back to 0, which would hide every later conflict.
      const std::uint64_t plusGrande = std::max(actuelle, versionBase.value_or(0));
      version = plusGrande == UINT64_MAX ? plusGrande : plusGrande + 1;
      if (const auto cree = stocke.find("cree_le"); cree != stocke.end() && cree->is_string())
        creeLe = cree->get<std::string>();
    }

    Json record = *recu;
    record["version_enregistrement"] = version;
    record["op_uuid"] = opUuid;
    record["cree_le"] = creeLe;
    record["modifie_le"] = maintenant;
    record["est_formation"] = false;
    enregistrerOperation(etat, opUuid,
                         Json{{"op_uuid", opUuid},
                              {"type", "upsert"},
                              {"table", table},
                              {"record", record},
                              {"utilisateur", utilisateur}});
    EtatServeurWifi::OperationsNonEcrites::Table annulation;
    annulation.nom = table;
    annulation.absente = existante == nullptr;
    if (existante != nullptr && !dejaListe) annulation.avant = *existante;
    TableTexte& liste = etat.tables.liste(table);
    annulation.position = position.value_or(liste.fiches.size());
    if (position) annulation.ancienne = liste.fiches[*position];
    etat.nonEcrites->tables.push_back(std::move(annulation));
    etat.octets_donnees += octetsCorps;
    etat.tables.remplacerOuAjouter(liste, id, texteJson(record));
    retirerTombstones(id);
    if (etat.applied_op_uuids.size() > MAX_OPERATIONS_RETENUES)
      etat.applied_op_uuids.erase(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end() - MAX_OPERATIONS_RETENUES);
    return reponseJson(200, Json{{"ok", true}, {"record", record}, {"revision", etat.revision}});
  }

  if (type == "delete") {
    const std::string id = wifi::texte(corps, "id");
    if (id.empty()) return refus(400, "Identifiant à supprimer manquant.");
    // Unlike an upsert, a delete does not trim the list of ids; the next upsert does.
    enregistrerOperation(
        etat, opUuid,
        Json{{"op_uuid", opUuid}, {"type", "delete"}, {"table", table}, {"id", id}, {"utilisateur", utilisateur}});
    if (TableTexte* liste = etat.tables.trouver(table); liste != nullptr && liste->liste && liste->position(id)) {
      EtatServeurWifi::OperationsNonEcrites::Table annulation;
      annulation.nom = table;
      annulation.avant = *liste;
      etat.nonEcrites->tables.push_back(std::move(annulation));
      etat.tables.retirerParId(*liste, id);
    }
    garderTombstones(etat);
    retirerTombstones(id);
    etat.tombstones.push_back(
        Json{{"table", table}, {"id", id}, {"deleted_at", maintenant}, {"deleted_by", utilisateur}});
    return reponseJson(200, Json{{"ok", true}, {"revision", etat.revision}});
  }

  return refus(400, "Type de mutation inconnu.");
}

}  // namespace

bool estRouteApi(std::string_view methode, std::string_view chemin) {
  return std::find(ROUTES.begin(), ROUTES.end(), std::pair{methode, chemin}) != ROUTES.end();
}

std::uint64_t tailleMaxCorpsApi(std::string_view chemin) {
  return chemin == "/api/wifi/mutate" ? TAILLE_MAX_CORPS_MUTATION : TAILLE_MAX_CORPS_SANS_SESSION;
}

std::optional<Json> lireCorpsApi(std::string_view corps) {
  LecteurCorps lecteur;
  const bool lu = Json::sax_parse(corps, &lecteur);
  if (lecteur.arret == LecteurCorps::Arret::taille) return std::nullopt;
  return lu && lecteur.racine.is_object() ? std::move(lecteur.racine) : Json::object();
}

ReponseHttp traiterApi(EtatServeurWifi& etat, const RequeteHttp& requete, ServicesLan& services,
                       JournalServeurWifi* journal) {
  if (requete.corps.size() > tailleMaxCorpsApi(requete.chemin)) return tropVolumineuse();
  const auto corps = lireCorpsApi(requete.corps);
  if (!corps) return tropVolumineuse();
  ReponseHttp reponse = traiterApi(etat, requete, *corps, services, journal);
  if (reponse.aFinir) std::exchange(reponse.aFinir, nullptr)(reponse);
  return reponse;
}

namespace {
// An endpoint's answer; the operations it applies are left for the caller to write.
ReponseHttp repondreSansEcrire(EtatServeurWifi& etat, const RequeteHttp& requete, const Json& corps,
                               ServicesLan& services, JournalServeurWifi* journal);
}  // namespace

ReponseHttp traiterApi(EtatServeurWifi& etat, const RequeteHttp& requete, const Json& corps, ServicesLan& services,
                       JournalServeurWifi* journal) {
  std::vector<OperationGroupee> seule{{&requete, &corps, {}}};
  traiterOperationsGroupees(etat, seule, services, journal);
  return std::move(seule.front().reponse);
}

void traiterOperationsGroupees(EtatServeurWifi& etat, std::vector<OperationGroupee>& operations,
                               ServicesLan& services, JournalServeurWifi* journal) {
  std::size_t premiereNonEcrite = operations.size();
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const bool dejaNonEcrites = etat.nonEcrites.has_value();
    operations[i].reponse =
        repondreSansEcrire(etat, *operations[i].requete, *operations[i].corps, services, journal);
    if (!dejaNonEcrites && etat.nonEcrites) premiereNonEcrite = std::min(premiereNonEcrite, i);
  }
  if (ecrireOperations(etat, services)) return;
  // From the first operation applied, every acceptance and every conflict showed data now taken back.
  std::uint64_t refusees = 0;
  for (std::size_t i = premiereNonEcrite; i < operations.size(); ++i)
    if (operations[i].reponse.code == 200 || operations[i].reponse.code == 409) {
      operations[i].reponse = refusEnregistrement();
      ++refusees;
    }
  wifi::noterNonEnregistrees(etat, refusees, services.maintenantMs(), journal);
}

namespace {

ReponseHttp repondreSansEcrire(EtatServeurWifi& etat, const RequeteHttp& requete, const Json& corps,
                               ServicesLan& services, JournalServeurWifi* journal) {
  try {
    const std::string_view chemin = requete.chemin;
    if (chemin == "/api/wifi/info") return info(etat);
    if (chemin == "/api/wifi/salt") return sel(etat, requete, services.maintenantMs(), journal);
    if (chemin == "/api/wifi/logout") return logout(etat, requete, services);

    if (chemin == "/api/wifi/rejoindre")
      return rejoindre(etat, corps, requete.adressePair, services.maintenantMs(), journal);
    if (chemin == "/api/wifi/login") return login(etat, corps, requete.adressePair, services, journal);

    const auto controle = wifi::verifierSession(etat, requete.jeton, services.maintenantMs());
    if (controle.compte == nullptr) return refus(401, controle.erreur);
    if (chemin == "/api/wifi/snapshot") return lireSnapshot(etat, *controle.compte, requete, services);
    if (chemin == "/api/wifi/mutate") return muter(etat, *controle.compte, corps, requete.corps.size(), services);
    return reponseTexte(404, "Not Found");
  } catch (const std::exception&) {
    // Only an allocation failure can land here; the state is left as far as it got.
    return refus(500, "Erreur interne du serveur.");
  }
}

}  // namespace

}  // namespace mirelo
