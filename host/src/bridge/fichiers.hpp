// Saving a file for the user under the Documents folder.
#pragma once

#include <string>
#include <string_view>

#include "bridge/commandes.hpp"

namespace mirelo {

inline constexpr const char* dossierAppParDefaut = "MIRELO";
inline constexpr const char* nomFichierParDefaut = "document-mirelo.pdf";

// Decodes first (bad Base64 creates nothing), then writes
// dossierDocuments()/<clean folder>/<clean name>, replacing any file of that
// name, and answers the full path. Opening afterwards is not waited for and its
// failure is ignored.
ResultatCommande enregistrerFichierLocal(std::string_view dossierApp, std::string_view nomFichier,
                                         std::string_view contenuBase64, bool ouvrirApres);

}  // namespace mirelo
