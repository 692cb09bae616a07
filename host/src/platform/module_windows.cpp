// Windows: LoadLibraryExW, and the executable's path from GetModuleFileNameW.
#ifdef _WIN32

#include <windows.h>

#include "platform/erreur_systeme.hpp"

#include "platform/module.hpp"

namespace mirelo::plateforme {

std::filesystem::path dossierExecutable() {
  std::wstring chemin(MAX_PATH, L'\0');
  for (;;) {
    const DWORD longueur = GetModuleFileNameW(nullptr, chemin.data(), static_cast<DWORD>(chemin.size()));
    if (longueur == 0) return {};
    if (longueur < chemin.size()) {
      chemin.resize(longueur);
      return std::filesystem::path(chemin).parent_path();
    }
    chemin.resize(chemin.size() * 2);
  }
}

SymboleModule chargerSymboleModule(const std::filesystem::path& chemin, const char* symbole) {
  // The module's own dependencies are looked for beside it, not in the current folder.
  HMODULE module = LoadLibraryExW(chemin.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) return {.erreur = texteErreurSysteme(GetLastError())};
  auto* adresse = reinterpret_cast<void*>(GetProcAddress(module, symbole));
  if (adresse == nullptr) return {.erreur = texteErreurSysteme(GetLastError())};
  return {.adresse = adresse, .erreur = {}};
}

}  // namespace mirelo::plateforme

#endif
