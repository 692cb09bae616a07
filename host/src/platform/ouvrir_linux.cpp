// Linux: xdg-open started with posix_spawnp, the target as its only argument.
#ifndef _WIN32

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/ouvrir.hpp"

extern char** environ;

namespace mirelo::plateforme {

std::optional<std::string> ouvrirAvecProgrammeAssocie(const std::string& cible) {
  std::string programme = "xdg-open";
  std::string argument = cible;
  char* argv[] = {programme.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int erreur = posix_spawnp(&pid, programme.c_str(), nullptr, nullptr, argv, environ);
  if (erreur != 0) return std::generic_category().message(erreur);
  // Reaped in the background so the caller does not wait and no zombie remains.
  std::thread([pid] {
    int statut = 0;
    while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace mirelo::plateforme

#endif
