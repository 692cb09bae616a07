// Where files go. The Windows variables USERPROFILE and LOCALAPPDATA are honoured
// wherever they are set (tests point them at temporary folders); otherwise each
// OS uses its own places.
#pragma once

#include <filesystem>
#include <optional>

namespace mirelo::plateforme {

// Base folder of the files saved for the user: USERPROFILE/Documents, else
// LOCALAPPDATA, else (Linux) XDG_DOCUMENTS_DIR or ~/Documents, else the temporary folder.
std::filesystem::path dossierDocuments();

// Per-user application data: LOCALAPPDATA, else (Linux) XDG_DATA_HOME or
// ~/.local/share, else the temporary folder.
std::filesystem::path dossierDonneesApplication();

std::filesystem::path dossierTemporaire();

#ifdef _WIN32
// The user's Documents folder as the system knows it (it follows a folder moved by OneDrive,
// which USERPROFILE\Documents misses), unless USERPROFILE names another folder (tests).
std::optional<std::filesystem::path> dossierDocumentsWindows();
// The system's LocalAppData folder, for when LOCALAPPDATA is unset.
std::optional<std::filesystem::path> dossierDonneesWindows();
#endif

}  // namespace mirelo::plateforme
