// Linux: the DRI render nodes of the kernel's graphics drivers.
#ifndef _WIN32

#include <unistd.h>

#include <system_error>

#include "platform/rendu.hpp"

namespace mirelo::plateforme {

bool gpuDisponible(const std::filesystem::path& dossierDri) {
  std::error_code erreur;
  for (const auto& entree : std::filesystem::directory_iterator(dossierDri, erreur)) {
    if (entree.path().filename().string().starts_with("renderD") &&
        access(entree.path().c_str(), R_OK | W_OK) == 0)
      return true;
  }
  return false;
}

}  // namespace mirelo::plateforme

#endif
