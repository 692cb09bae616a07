// The snapshot a collaborator reads: under the state lock only its entity tag and references
// to the shared parts are taken; writing them out and compressing them is left for after.
#include <mutex>
#include <utility>

#include "lan/api_wifi.hpp"
#include "lan/outils_wifi.hpp"
#include "lan/sha256.hpp"

namespace mirelo {

using wifi::Json;

namespace {

// Below this size gzip saves less than it costs.
constexpr std::size_t TAILLE_MIN_GZIP = 1024;

std::shared_ptr<SnapshotRevision> figerSnapshot(const EtatServeurWifi& etat) {
  auto figee = std::make_shared<SnapshotRevision>();
  figee->revision = etat.revision;
  figee->structure = texteJson(etat.structure);
  figee->tables = etat.tables.figer();
  std::string fin = R"(,"tombstones":[)";
  for (std::size_t i = 0; i < etat.tombstones.size(); ++i) {
    if (i > 0) fin += ',';
    fin += texteJson(etat.tombstones[i]);
  }
  figee->finTombstones = std::move(fin) + "]}";
  return figee;
}

// Without the lock. Polls of one revision write its text out once and compress it once:
// the others wait for the one doing it.
void finirSnapshot(SnapshotRevision& figee, bool gzip, const ServicesLan::Deflater& deflater, ReponseHttp& reponse) {
  {
    std::lock_guard ecriture(figee.ecriture);
    if (!figee.texteTables) {
      const auto& tables = figee.tables;
      // Unchanged since the push, the tables are a slice of the pushed text: nothing to write out.
      figee.texteTables = tables.intact.empty() ? partager(tables.texte())
                                                : TextePartage{tables.gardes.front(), tables.intact};
      figee.texteFin = partager(std::move(figee.finTombstones));
      figee.tables = {};  // what it held is in the text now
    }
  }
  reponse.suite = {*figee.texteTables, *figee.texteFin};
  if (!gzip || tailleCorps(reponse) < TAILLE_MIN_GZIP) return;

  const DeflatePartage* partage = nullptr;
  {
    std::lock_guard compression(figee.compression);
    if (!figee.compressionFaite) {
      figee.compressionFaite = true;
      const std::vector<std::string_view> morceaux{figee.texteTables->vue, figee.texteFin->vue};
      if (auto octets = deflater ? deflater(morceaux) : deflaterSansFin(morceaux)) {
        std::uint64_t longueur = 0;
        for (const auto m : morceaux) longueur += m.size();
        figee.gzip = DeflatePartage{partager(std::move(*octets)), crc32Morceaux(morceaux), longueur};
      }
    }
    if (figee.gzip) partage = &*figee.gzip;
  }
  if (partage == nullptr) return;  // zlib failed: the plain answer
  auto autour = gzipAutour(reponse.corps, *partage);
  if (!autour) return;
  reponse.corps = std::move(autour->first);
  reponse.suite = {partage->octets, partager(std::move(autour->second))};
  reponse.gzip = true;
}

}  // namespace

// The entity tag names the data's revision and the account view the answer carries:
// a poll that already holds both gets 304 and no body.
ReponseHttp lireSnapshot(EtatServeurWifi& etat, const Json& compte, const RequeteHttp& requete,
                         ServicesLan& services) {
  auto& texte = etat.texteSnapshot;
  if (texte.epoque.empty()) texte.epoque = std::to_string(services.maintenantMs());
  if (!texte.courant || texte.courant->revision != etat.revision) texte.courant = figerSnapshot(etat);
  const std::string vueCompte = texteJson(wifi::vuePublique(compte));
  const std::string etag =
      "\"" + texte.epoque + "-" + std::to_string(etat.revision) + "-" + sha256Hex(vueCompte).substr(0, 16) + "\"";
  if (etagCorrespond(requete.siAucuneCorrespondance, etag)) {
    ReponseHttp inchangee{304, "application/json; charset=utf-8", ""};
    inchangee.etag = etag;
    return inchangee;
  }
  // The shared parts follow the few bytes of this account's view.
  std::string corps = R"({"ok":true,"revision":)" + std::to_string(etat.revision);
  corps.append(R"(,"structure":)").append(texte.courant->structure);
  corps.append(R"(,"compte":)").append(vueCompte);
  corps.append(R"(,"tables":)");
  ReponseHttp reponse{200, "application/json; charset=utf-8", std::move(corps)};
  reponse.etag = etag;
  reponse.aFinir = [figee = texte.courant, gzip = requete.accepteGzip, deflater = services.deflater](ReponseHttp& r) {
    finirSnapshot(*figee, gzip, deflater, r);
  };
  return reponse;
}

}  // namespace mirelo
