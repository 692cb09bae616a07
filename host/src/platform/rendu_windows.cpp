// Windows: the web view picks its own GPU use; accelerated compositing is kept.
#ifdef _WIN32

#include "platform/rendu.hpp"

namespace mirelo::plateforme {

bool gpuDisponible(const std::filesystem::path&) { return true; }

}  // namespace mirelo::plateforme

#endif
