// libFuzzer target: a connection's requests through the request reader, then the
// router, against one small server state with the embedded UI files.
//
// The first input byte chooses how the bytes arrive (read sizes, and whether the
// stream ends or fails). The rest is split on SEPARATEUR into pieces handled in turn
// against the same state, so that counters and limits are reached: the first piece is
// a request; each later one starts with a control byte (see Controle) followed by a
// request, or by a snapshot the owner pushes.
//
// Besides the sanitizers, it checks that the request read does not depend on how the
// bytes were cut, that a HEAD answer is the GET answer without its body, that a snapshot
// answer (gzip or not) shows the state's data at its revision, that an operation
// answered 200 is in the state file as last written, and that an operation whose write
// failed leaves the data as it was.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "lan/api_wifi.hpp"
#include "lan/http.hpp"
#include "lan/sha256.hpp"
#include "outils_fuzz.hpp"

namespace {

using namespace mirelo;
using namespace mirelo::fuzz;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t DEBUT_MS = 1'700'000'000'000;
const std::string JETON_SESSION(64, 'b');
constexpr std::uint16_t PORT = 47820;  // the seeds name the server as 127.0.0.1:47820

// The control byte of a piece after the first.
struct Controle {
  std::uint64_t avanceMs;  // bits 0-4: the clock moves on by that many 30-second steps first
  bool autreAdresse;       // bit 5: the request comes from a second peer address
  bool ecritureEchoue;     // bit 6: the state file cannot be written meanwhile
  bool pousse;             // bit 7: the piece is a snapshot the owner pushes, not a request
  explicit Controle(std::uint8_t octet)
      : avanceMs((octet & 0x1f) * 30'000ull), autreAdresse(octet & 0x20), ecritureEchoue(octet & 0x40),
        pousse(octet & 0x80) {}
};

// Reads alternating between two sizes taken from `choix`.
FonctionLecture lecteur(std::string_view flux, std::uint8_t choix) {
  const std::size_t petite = choix % 16 + 1;
  const std::size_t grande = (choix / 16) * 300 + 1;
  const std::ptrdiff_t fin = choix & 0x80 ? -1 : 0;
  return [flux, petite, grande, fin, position = std::size_t{0}, n = 0](char* tampon, std::size_t max) mutable
             -> std::ptrdiff_t {
    if (position == flux.size()) return fin;
    const std::size_t k = std::min({max, n++ % 2 ? grande : petite, flux.size() - position});
    std::memcpy(tampon, flux.data() + position, k);
    position += k;
    return static_cast<std::ptrdiff_t>(k);
  };
}

// Whole reads of the largest size: the reference cut.
FonctionLecture lecteurEntier(std::string_view flux) {
  return [flux, position = std::size_t{0}](char* tampon, std::size_t max) mutable -> std::ptrdiff_t {
    const std::size_t k = std::min(max, flux.size() - position);
    std::memcpy(tampon, flux.data() + position, k);
    position += k;
    return static_cast<std::ptrdiff_t>(k);
  };
}

// A server that has a snapshot with two accounts, an invitation, a record and
// one live session, so that the endpoints get past their first checks.
const EtatServeurWifi& etatInitial() {
  static const EtatServeurWifi etat = [] {
    EtatServeurWifi e;
    appliquerSnapshot(e, Json::parse(R"({
      "app_nom": "MIRELO", "app_version": "1.2.0", "identifiant_paquet": "com.mirelo.app",
      "structure": {"nomOrganisme": "Atelier"},
      "comptes": [
        {"id": "c1", "identifiant": "marie", "nom_complet": "Marie", "role": "gestionnaire",
         "sel_hex": "00", "pin_hash_hex": "aa", "mot_de_passe_hash_hex": "bb", "actif": true, "premier_acces": false},
        {"id": "c2", "identifiant": "paul", "role": "lecteur", "sel_hex": "01", "pin_hash_hex": "cc",
         "mot_de_passe_hash_hex": "", "actif": true, "premier_acces": true}
      ],
      "invitations": [{"code": "123456", "collaborateur_id": "c2", "identifiant": "paul",
                       "expire_le_ms": 1700000900000, "statut": "active"}],
      "tables": {"projets_vie": [{"id": "p1", "version_enregistrement": 3, "cree_le": "2024-01-01T00:00:00.000Z"}]},
      "tombstones": []
    })"));
    e.sessions.push_back({{"token_sha256", sha256Hex(JETON_SESSION)},
                          {"compte_id", "c1"},
                          {"identifiant", "marie"},
                          {"nom_complet", "Marie"},
                          {"role", "gestionnaire"},
                          {"device_label", "Appareil collaborateur"},
                          {"cree_le_ms", DEBUT_MS - 1000},
                          {"derniere_activite_ms", DEBUT_MS - 1000},
                          {"expire_le_ms", DEBUT_MS + 86'400'000},
                          {"revoquee", false}});
    return e;
  }();
  return etat;
}

std::string decompresserGzip(const std::string& octets) {
  z_stream flux{};
  verifier(inflateInit2(&flux, 16 + MAX_WBITS) == Z_OK);
  flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
  flux.avail_in = static_cast<uInt>(octets.size());
  std::string resultat;
  int code = Z_OK;
  while (code == Z_OK) {
    char tampon[16384];
    flux.next_out = reinterpret_cast<Bytef*>(tampon);
    flux.avail_out = sizeof tampon;
    code = inflate(&flux, Z_NO_FLUSH);
    resultat.append(tampon, sizeof tampon - flux.avail_out);
  }
  inflateEnd(&flux);
  verifier(code == Z_STREAM_END && flux.avail_in == 0);
  return resultat;
}

// The data parts of the state an operation changes, and that a failed write must take back.
struct Donnees {
  std::string tables;
  std::vector<OperationRetenue> mutations;
  std::vector<Json> tombstones;
  std::vector<std::string> operationsVues;
  std::uint64_t revision, octets;
  explicit Donnees(const EtatServeurWifi& e)
      : tables(e.tables.texte()), mutations(e.mutations), tombstones(e.tombstones),
        operationsVues(e.applied_op_uuids), revision(e.revision), octets(e.octets_donnees) {}
  bool operator==(const Donnees&) const = default;
};

// A snapshot answer shows the state as it is now: its revision and its tables.
void verifierSnapshot(const ReponseHttp& reponse, const EtatServeurWifi& etat) {
  const std::string corps = corpsComplet(reponse);
  const Json lu = Json::parse(reponse.gzip ? decompresserGzip(corps) : corps);
  verifier(lu.at("revision") == etat.revision);
  verifier(lu.at("tables") == tablesEnJson(etat.tables));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  const std::uint8_t coupe = donnees[0];
  const auto pieces = morceaux(std::string_view(reinterpret_cast<const char*>(donnees + 1), taille - 1));

  std::uint64_t maintenant = DEBUT_MS;
  bool ecritureEchoue = false;
  std::optional<Donnees> ecrites;  // what the last successful write of the state file held
  ContexteServeur contexte{
      tableActifsEmbarquee(),
      std::nullopt,
      std::make_shared<EtatPartage>(),
      ServicesLan{[&] { return maintenant; }, [] { return std::string(64, 'c'); },
                  [&](const EtatServeurWifi& etat) {
                    if (ecritureEchoue) return false;
                    verifier(!contenuFichierEtat(etat).empty());
                    ecrites.emplace(etat);
                    return true;
                  }},
      PORT,
  };
  EtatServeurWifi& etat = contexte.etat->etat;
  etat = etatInitial();
  ecrites.emplace(etat);

  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view flux = pieces[i];
    const Controle controle(i == 0 || flux.empty() ? 0 : static_cast<std::uint8_t>(flux[0]));
    if (i > 0 && !flux.empty()) flux.remove_prefix(1);
    maintenant += controle.avanceMs;
    ecritureEchoue = controle.ecritureEchoue;

    if (controle.pousse) {
      // As the owner's push command does: read without the lock, applied under it.
      try {
        SnapshotPousse pousse = lireSnapshotPousse(std::string(flux));
        std::lock_guard verrou(contexte.etat->verrou);
        appliquerSnapshotPousse(etat, std::move(pousse));
      } catch (const std::exception&) {  // no JSON (or a number out of range): the command answers an error
      }
      continue;
    }

    auto requete = lireRequete(lecteur(flux, coupe), tailleMaxCorpsApi);
    const auto reference = lireRequete(lecteurEntier(flux), tailleMaxCorpsApi);
    verifier(requete.has_value() == reference.has_value());
    if (!requete) continue;
    verifier(requete->methode == reference->methode && requete->chemin == reference->chemin &&
             requete->requete == reference->requete && requete->jeton == reference->jeton &&
             requete->corps == reference->corps && requete->enTeteReplie == reference->enTeteReplie &&
             requete->hote == reference->hote && requete->tropVolumineuse == reference->tropVolumineuse &&
             requete->refusCadrage == reference->refusCadrage);
    verifier(texteUtf8Valide(requete->chemin) == requete->chemin);
    verifier(requete->corps.size() <= TAILLE_MAX_CORPS_HTTP);
    verifier(!requete->jeton || !requete->jeton->empty());
    requete->adressePair = controle.autreAdresse ? "127.0.0.3" : "127.0.0.2";

    const bool mutation = requete->methode == "POST" && requete->chemin == "/api/wifi/mutate";
    const std::optional<Donnees> avant = mutation ? std::optional<Donnees>(etat) : std::nullopt;
    const ReponseHttp reponse = repondre(*requete, contexte);
    const std::string octets = ecrireReponse(reponse);
    const std::string tete = ecrireReponse(reponse, false);
    verifier(octets == tete + corpsComplet(reponse));

    if (reponse.code == 200 && requete->chemin == "/api/wifi/snapshot") verifierSnapshot(reponse, etat);
    if (mutation) {
      const Donnees apres(etat);
      if (reponse.code == 200)
        verifier(apres.mutations == ecrites->mutations && apres.operationsVues == ecrites->operationsVues);
      if (controle.ecritureEchoue) verifier(apres == *avant);
      verifierTables(etat.tables);
    }
  }
  return 0;
}
