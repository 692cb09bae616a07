// Where files go. The Windows variables USERPROFILE and LOCALAPPDATA are honoured
// wherever they are set (tests point them at temporary folders); otherwise each
// OS uses its own places.
#pragma once

#include <filesystem>
#include <optional>

namespace mirelo::plateforme {

// Base folder of the files saved for the user: USERPROFILE/Documents, else
// LOCALAPPDATA, else the system's Documents folder, else the temporary folder.
std::filesystem::path dossierDocuments();

// Per-user application data: LOCALAPPDATA, else the system's place for it
// (Linux: XDG_DATA_HOME or ~/.local/share), else the temporary folder.
std::filesystem::path dossierDonneesApplication();

// Per-user cache, which may be deleted at any time: LOCALAPPDATA, else the system's
// place for it (Linux: XDG_CACHE_HOME or ~/.cache), else the temporary folder.
std::filesystem::path dossierCache();

std::filesystem::path dossierTemporaire();

// The value of an environment variable; unset or empty: nullopt.
std::optional<std::filesystem::path> variableDossier(const char* nom);

// Each OS's own places, asked when the variables above are unset; defined by
// dossiers_linux.cpp and dossiers_windows.cpp. nullopt: none known.
namespace systeme {
std::optional<std::filesystem::path> documents();
std::optional<std::filesystem::path> donneesApplication();
std::optional<std::filesystem::path> cache();
}  // namespace systeme

}  // namespace mirelo::plateforme
