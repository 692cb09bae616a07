// Linux: dlopen, and the executable's path from /proc.
#ifndef _WIN32

#include <dlfcn.h>

#include <system_error>

#include "platform/module.hpp"

namespace mirelo::plateforme {

// /proc/self/exe is a symlink to the running executable; any read error gives an empty path.
std::filesystem::path dossierExecutable() {
  std::error_code erreur;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", erreur);
  return erreur ? std::filesystem::path() : executable.parent_path();
}

SymboleModule chargerSymboleModule(const std::filesystem::path& chemin, const char* symbole) {
  // RTLD_LOCAL keeps the module's symbols from resolving references of modules loaded later.
  void* module = dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return {.erreur = dlerror()};
  // Clears any stale error so that dlerror after dlsym reports only dlsym's own failure; when it
  // reports nothing, the symbol's value was null and it is reported absent.
  dlerror();
  void* adresse = dlsym(module, symbole);
  if (adresse == nullptr) {
    const char* erreur = dlerror();
    return {.erreur = erreur != nullptr ? erreur : std::string(symbole) + " absent"};
  }
  return {.adresse = adresse, .erreur = {}};
}

}  // namespace mirelo::plateforme

#endif
