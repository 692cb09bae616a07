// Files written whole: a new file created only when its name is free, its content forced
// to the disk, then renamed over the target in one step.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace mirelo::plateforme {

// A path from UTF-8 text: through char8_t, so that Windows (UTF-16 paths) does not read
// it in the ANSI code page.
inline std::filesystem::path cheminUtf8(std::string_view texte) {
  return std::filesystem::path(std::u8string(texte.begin(), texte.end()));
}

// Opens a new file for writing, only when no file has that name (erreur is
// std::errc::file_exists then); nullptr on failure.
std::FILE* creerFichierExclusif(const std::filesystem::path& chemin, std::error_code& erreur);

// Flushes `f` and forces its content to the disk; false on failure.
bool viderSurDisque(std::FILE* f);

// Renames `source` over `cible` in one step (any previous `cible` is replaced).
std::error_code remplacerFichier(const std::filesystem::path& source, const std::filesystem::path& cible);

// Makes a rename inside `dossier` survive a power cut, where the system needs it.
void synchroniserDossier(const std::filesystem::path& dossier);

}  // namespace mirelo::plateforme
