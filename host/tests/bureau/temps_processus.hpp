// The window's cold start is timed from the process's start, the same way in the
// desktop smoke (mirelo-essai-bureau) and in the installed program's probe.
#pragma once

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace mirelo {

// Milliseconds since the kernel started this process (before the loader and
// the libraries; resolution one clock tick, 10 ms here).
inline double msDepuisDebutProcessus() {
  std::ifstream fichier("/proc/self/stat");
  std::string ligne;
  std::getline(fichier, ligne);
  std::istringstream champs(ligne.substr(ligne.rfind(')') + 2));  // from field 3 on
  std::string champ;
  for (int numero = 3; numero <= 22; ++numero) champs >> champ;  // 22: start time
  timespec maintenant{};
  clock_gettime(CLOCK_BOOTTIME, &maintenant);
  const double debut = std::stod(champ) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return (static_cast<double>(maintenant.tv_sec) + maintenant.tv_nsec / 1e9 - debut) * 1000.0;
}

}  // namespace mirelo
