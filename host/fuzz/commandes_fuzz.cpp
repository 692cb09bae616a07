// libFuzzer target: what the owner's commands read from the page and from disk, against
// one server state: the state file merged at start, snapshot pushes (structural scan or
// full parse), the owner's own records, then the pull.
//
// The input is split on SEPARATEUR. The first piece is the state file read at start; each
// later piece starts with a byte that chooses what it is (see Commande). Besides the
// sanitizers, it checks that the scan of a push reads what a full parse reads, that the
// tables stay valid JSON with an index that matches their records, that the state file
// reads back as it was written, and that the pull hands every pending operation.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "lan/api_wifi.hpp"
#include "lan/http.hpp"
#include "outils_fuzz.hpp"

namespace {

using namespace mirelo;
using namespace mirelo::fuzz;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t MAINTENANT_MS = 1'700'000'000'000;
enum class Commande { fichierEtat, pousse, fiches };

// A text the scan takes is read as a full parse reads it.
void verifierBalayage(const std::string& texte) {
  const auto balaye = balayerSnapshot(std::make_shared<const std::string>(texte));
  if (!balaye) return;
  Json arbre = Json::parse(texte, nullptr, false);
  verifier(!arbre.is_discarded());
  const SnapshotPousse complet = snapshotDepuisJson(std::move(arbre), texte.size());
  verifier(balaye->reste == complet.reste);
  verifier(balaye->tables.has_value() == complet.tables.has_value());
  if (balaye->tables) verifier(tablesEnJson(*balaye->tables) == tablesEnJson(*complet.tables));
}

// The pull as the owner's command makes it.
Json tirer(EtatServeurWifi& etat) { return tirerMutations(etat, MAINTENANT_MS); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const auto pieces = morceaux(std::string_view(reinterpret_cast<const char*>(donnees), taille));
  EtatServeurWifi etat;
  fusionnerFichierEtat(etat, pieces[0], MAINTENANT_MS);

  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    const auto commande = static_cast<Commande>(static_cast<std::uint8_t>(pieces[i][0]) % 3);
    const std::string texte(pieces[i].substr(1));
    switch (commande) {
      case Commande::fichierEtat:  // a later start of the server in the same process
        fusionnerFichierEtat(etat, texte, MAINTENANT_MS);
        break;
      case Commande::pousse:
        verifierBalayage(texte);
        try {
          appliquerSnapshotPousse(etat, lireSnapshotPousse(texte));
        } catch (const std::exception&) {  // the command answers an error, as its dispatcher does
        }
        break;
      case Commande::fiches:
        if (const Json delta = Json::parse(texte, nullptr, false); !delta.is_discarded())
          appliquerFichesProprietaire(etat, delta);
        break;
    }
    verifierTables(etat.tables);
  }

  // Written then read by a fresh process: the operations, their ids and the revision come back.
  const std::string fichier = contenuFichierEtat(etat);
  EtatServeurWifi relu;
  fusionnerFichierEtat(relu, fichier, MAINTENANT_MS);
  verifier(relu.mutations == etat.mutations && relu.applied_op_uuids == etat.applied_op_uuids &&
           relu.revision == etat.revision);

  const Json enAttente = etat.mutations;
  const Json tire = tirer(etat);
  verifier(tire.at("mutations") == enAttente);
  verifier(!texteJson(tire).empty() && !texteJson(objetStatut(etat, true, MAINTENANT_MS)).empty());
  return 0;
}
