// Saving a file for the user under the Documents folder.
#pragma once

#include <string>
#include <string_view>

#include "bridge/commandes.hpp"

namespace mirelo {

inline constexpr const char* dossierAppParDefaut = "MIRELO";
inline constexpr const char* nomFichierParDefaut = "document-mirelo.pdf";
inline constexpr const char* texteTypeFichierRefuse =
    "Type de fichier non autorisé : seuls les fichiers .pdf, .csv, .json et .png sont enregistrés.";

// Refuses a name that does not end in .pdf, .csv, .json or .png (any case),
// then decodes (bad Base64 creates nothing), then writes
// dossierDocuments()/<clean folder>/<clean name> through a temporary file
// renamed over it: an existing file of that name is replaced whole or left
// whole. Answers the full path. Opening afterwards is not waited for and its
// failure is ignored (ouvrirFichierLocal reports it).
ResultatCommande enregistrerFichierLocal(std::string_view dossierApp, std::string_view nomFichier,
                                         std::string_view contenuBase64, bool ouvrirApres);

// Opens dossierDocuments()/<clean folder>/<clean name>, a file saved by the command above (same
// cleaning, same extensions), with its associated program. Answers the full path, or "Ouverture
// du fichier impossible : " + why (no such file, no program for it, the program failed).
ResultatCommande ouvrirFichierLocal(std::string_view dossierApp, std::string_view nomFichier);

// Keeps the `garder` (at least 1) newest automatic backups, named
// "prj-sauvegarde-auto-<milliseconds>.mirelo.json", of dossierDocuments()/<clean folder> and removes
// the older ones; no other file, no link and nothing outside that folder is touched. Answers the
// number removed (0 when the folder does not exist).
ResultatCommande elaguerSauvegardesAuto(std::string_view dossierApp, int garder);

}  // namespace mirelo
