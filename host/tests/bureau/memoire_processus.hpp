// Memory of the window as the system counts it: the proportional set size (PSS)
// of this process and of every process it started (the web engine's web and
// network processes, and their sandbox helpers), so that shared pages count once.
// Used the same way by the desktop smoke (mirelo-essai-bureau) and the bench's
// minimal web view program.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mirelo {

// The sum of "Pss:" in /proc/<pid>/smaps_rollup over this process and all its
// descendants, in kB. A process that ends while being read counts for nothing.
inline long pssArbreKo() {
  std::multimap<long, long> enfants;  // parent pid -> child pid
  for (const auto& entree : std::filesystem::directory_iterator("/proc")) {
    const std::string nom = entree.path().filename();
    if (nom.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entree.path() / "stat");
    std::string ligne;
    if (!std::getline(stat, ligne) || ligne.rfind(')') == std::string::npos) continue;
    std::istringstream champs(ligne.substr(ligne.rfind(')') + 2));  // field 3 on
    std::string etat;
    long parent = 0;
    champs >> etat >> parent;
    enfants.emplace(parent, std::stol(nom));
  }
  long total = 0;
  std::vector<long> aLire{static_cast<long>(getpid())};
  while (!aLire.empty()) {
    const long pid = aLire.back();
    aLire.pop_back();
    const auto [debut, fin] = enfants.equal_range(pid);
    for (auto it = debut; it != fin; ++it) aLire.push_back(it->second);
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string ligne; std::getline(rollup, ligne);) {
      if (ligne.starts_with("Pss:")) {
        total += std::stol(ligne.substr(4));
        break;
      }
    }
  }
  return total;
}

}  // namespace mirelo
