#include "bridge/liens.hpp"

#include "platform/ouvrir.hpp"
#include "reglages.hpp"

namespace mirelo {

bool lienAutorise(std::string_view url) {
  return url.starts_with(reglages::prefixeWhatsApp) || url.starts_with(reglages::prefixeSiteFabricant);
}

ResultatCommande ouvrirUrlExterne(const std::string& url) {
  if (!lienAutorise(url)) return ResultatCommande::echec(texteRefusLien);
  if (auto erreur = plateforme::ouvrirAvecProgrammeAssocie(url))
    return ResultatCommande::echec("Ouverture externe impossible : " + *erreur);
  return ResultatCommande::succes(nullptr);
}

}  // namespace mirelo
