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

namespace systeme {

// Documents as the shell knows it, unless USERPROFILE names another profile (as tests do):
// then the caller honours that variable.
std::optional<std::filesystem::path> documents() {
  const wchar_t* profil = _wgetenv(L"USERPROFILE");
  if (profil != nullptr && *profil) {
    const auto vrai = dossierConnu(FOLDERID_Profile);
    std::error_code ec;
    if (!vrai || !std::filesystem::equivalent(*vrai, std::filesystem::path(profil), ec)) return std::nullopt;
  }
  return dossierConnu(FOLDERID_Documents);
}

std::optional<std::filesystem::path> donneesApplication() { return dossierConnu(FOLDERID_LocalAppData); }

// Windows keeps caches beside the data, in LocalAppData.
std::optional<std::filesystem::path> cache() { return dossierConnu(FOLDERID_LocalAppData); }

}  // namespace systeme

}  // namespace mirelo::plateforme

#endif
