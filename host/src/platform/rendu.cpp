/*
 * Hardware rendering is chosen by the MIRELO_RENDU override when it says materiel or logiciel,
 * otherwise by whether a GPU render node opens.
 */
#include "platform/rendu.hpp"

#include <cstdlib>

namespace mirelo::plateforme {

bool renduMaterielChoisi(std::string_view forcage, bool gpu) {
  if (forcage == "materiel") return true;
  if (forcage == "logiciel") return false;
  return gpu;
}

bool renduMateriel() {
  const char* forcage = std::getenv(variableRendu);
  return renduMaterielChoisi(forcage != nullptr ? forcage : "", gpuDisponible());
}

}  // namespace mirelo::plateforme
