// Windows: the known folders of the shell.
#ifdef _WIN32

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>

#include "platform/dossiers.hpp"

namespace mirelo::plateforme {

namespace {

std::optional<std::filesystem::path> dossierConnu(REFKNOWNFOLDERID id) {
  wchar_t* chemin = nullptr;
  std::optional<std::filesystem::path> resultat;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &chemin) == S_OK && chemin != nullptr && *chemin)
    resultat = std::filesystem::path(chemin);
  CoTaskMemFree(chemin);
  return resultat;
}

}  // namespace

std::optional<std::filesystem::path> dossierDocumentsWindows() {
  // A USERPROFILE pointed elsewhere (as tests do) is honoured by the caller.
  const wchar_t* profil = _wgetenv(L"USERPROFILE");
  if (profil != nullptr && *profil) {
    const auto vrai = dossierConnu(FOLDERID_Profile);
    std::error_code ec;
    if (!vrai || !std::filesystem::equivalent(*vrai, std::filesystem::path(profil), ec)) return std::nullopt;
  }
  return dossierConnu(FOLDERID_Documents);
}

std::optional<std::filesystem::path> dossierDonneesWindows() { return dossierConnu(FOLDERID_LocalAppData); }

}  // namespace mirelo::plateforme

#endif
