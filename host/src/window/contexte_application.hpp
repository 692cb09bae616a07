// The application context the window is built from: identity, the "main" window
// configuration, the content security policy and the embedded asset table.
#pragma once

#include <optional>
#include <string>

#include "assets/actifs.hpp"

namespace mirelo {

struct ConfigurationFenetre {
  std::string etiquette;  // window label
  std::string titre;
  std::string contenu;  // asset loaded first, without the leading "/"
  int largeur = 0;
  int hauteur = 0;
  int largeurMin = 0;
  int hauteurMin = 0;
  std::string couleurFond;   // the page's background, shown until the page has painted
  std::string couleurTexte;  // the application's name on it
};

struct ContexteApplication {
  std::string nomProduit;
  std::string identifiant;  // also names the web view's storage folder
  ConfigurationFenetre fenetre;
  std::string politiqueSecurite;  // sent as the Content-Security-Policy header
  TableActifs actifs;
};

// nullopt when the table cannot serve the window's content.
std::optional<ContexteApplication> construireContexteApplication(TableActifs actifs);

}  // namespace mirelo
