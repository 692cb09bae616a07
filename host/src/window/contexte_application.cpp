/*
 * Builds the application's fixed identity and main-window settings around the given asset table.
 * It returns nullopt when the table lacks the window's entry page or that page fails to
 * decompress.
 */
#include "window/contexte_application.hpp"

#include "assets/politique_securite.hpp"

namespace mirelo {

std::optional<ContexteApplication> construireContexteApplication(TableActifs actifs) {
  ContexteApplication contexte;
  contexte.nomProduit = "MIRELO";
  contexte.identifiant = "com.mirelo.cap-solveo";
  contexte.fenetre.etiquette = "main";
  contexte.fenetre.titre = "MIRELO Cap Solveo";
  contexte.fenetre.contenu = "index.html";
  contexte.fenetre.largeur = 1200;
  contexte.fenetre.hauteur = 800;
  contexte.fenetre.largeurMin = 360;
  contexte.fenetre.hauteurMin = 560;
  contexte.fenetre.couleurFond = "#f5f7fb";  // the style sheet's light theme
  contexte.fenetre.couleurTexte = "#1b2333";
  contexte.politiqueSecurite = politiqueSecuriteFenetre;
  contexte.actifs = actifs;

  // A window whose first page cannot be served would stay blank.
  const Actif* entree = trouverActif(actifs, "/" + contexte.fenetre.contenu);
  // A missing entry and one that fails to decompress both give nullopt.
  if (entree == nullptr || !decompresser(*entree)) return std::nullopt;
  return contexte;
}

}  // namespace mirelo
