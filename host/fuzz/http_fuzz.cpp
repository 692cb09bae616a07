// libFuzzer target: one connection's bytes through the request reader, then the
// router with a small server state and the embedded UI files.
//
// The first input byte chooses how the bytes arrive (read sizes, and whether the
// stream ends or fails); the rest is what the client sends. Besides the
// sanitizers, it checks that the request read does not depend on how the bytes
// were cut, and that a HEAD answer is the GET answer without its body.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lan/api_wifi.hpp"
#include "lan/http.hpp"
#include "lan/sha256.hpp"

namespace {

using namespace mirelo;

constexpr std::uint64_t MAINTENANT_MS = 1'700'000'000'000;
const std::string JETON_SESSION(64, 'b');
constexpr std::uint16_t PORT = 47820;  // the seeds name the server as 127.0.0.1:47820

void verifier(bool condition) {
  if (!condition) std::abort();
}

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
    appliquerSnapshot(e, nlohmann::ordered_json::parse(R"({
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
                          {"cree_le_ms", MAINTENANT_MS - 1000},
                          {"derniere_activite_ms", MAINTENANT_MS - 1000},
                          {"expire_le_ms", MAINTENANT_MS + 86'400'000},
                          {"revoquee", false}});
    return e;
  }();
  return etat;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  const std::string_view flux(reinterpret_cast<const char*>(donnees + 1), taille - 1);

  const auto requete = lireRequete(lecteur(flux, donnees[0]), tailleMaxCorpsApi);
  const auto reference = lireRequete(lecteurEntier(flux), tailleMaxCorpsApi);
  verifier(requete.has_value() == reference.has_value());
  if (!requete) return 0;
  verifier(requete->methode == reference->methode && requete->chemin == reference->chemin &&
           requete->requete == reference->requete && requete->jeton == reference->jeton &&
           requete->corps == reference->corps && requete->enTeteReplie == reference->enTeteReplie &&
           requete->hote == reference->hote && requete->tropVolumineuse == reference->tropVolumineuse &&
           requete->refusCadrage == reference->refusCadrage);
  verifier(texteUtf8Valide(requete->chemin) == requete->chemin);
  verifier(requete->corps.size() <= TAILLE_MAX_CORPS_HTTP);
  verifier(!requete->jeton || !requete->jeton->empty());

  ContexteServeur contexte{
      tableActifsEmbarquee(),
      std::nullopt,
      std::make_shared<EtatPartage>(),
      ServicesLan{[] { return MAINTENANT_MS; }, [] { return std::string(64, 'c'); },
                  [](const EtatServeurWifi& etat) { return !contenuFichierEtat(etat).empty(); }},
      PORT,
  };
  contexte.etat->etat = etatInitial();

  const ReponseHttp reponse = repondre(*requete, contexte);
  const std::string octets = ecrireReponse(reponse);
  const std::string tete = ecrireReponse(reponse, false);
  verifier(octets == tete + corpsComplet(reponse));
  return 0;
}
