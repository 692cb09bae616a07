// Whether the web view renders with the GPU. Without one (software rendering, as
// under Xvfb or in most virtual machines) accelerated compositing only adds a
// software GL library and its buffers to every web engine process: about 90 MB
// for nothing drawn faster.
#pragma once

#include <filesystem>
#include <string_view>

namespace mirelo::plateforme {

// The environment variable that overrides the choice: "materiel" keeps accelerated
// compositing, "logiciel" turns it off; unset (or anything else) lets the machine decide.
inline constexpr const char* variableRendu = "MIRELO_RENDU";

// A GPU is usable when a DRI render node (renderD*) in `dossierDri` can be opened
// for reading and writing: that is the device the web engine renders through.
bool gpuDisponible(const std::filesystem::path& dossierDri = "/dev/dri");

// The override when it says "materiel" or "logiciel", else whether a GPU is usable.
bool renduMaterielChoisi(std::string_view forcage, bool gpu);

// The choice for this process, from its environment and this machine.
bool renduMateriel();

}  // namespace mirelo::plateforme
