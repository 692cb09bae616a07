// Linux: xdg-open started with posix_spawnp, the target as its only argument. Its exit
// status tells whether a program could open the target.
#ifndef _WIN32

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/ouvrir.hpp"

extern char** environ;

namespace mirelo::plateforme {

namespace {

// xdg-open's exit statuses, in the words a user reads.
std::string raisonEchec(int statut) {
  if (WIFSIGNALED(statut)) return "le programme d'ouverture s'est arrêté (signal " + std::to_string(WTERMSIG(statut)) + ")";
  switch (const int code = WEXITSTATUS(statut)) {
    case 2: return "fichier introuvable";
    case 3: return "aucun programme n'est associé à ce type de fichier";
    case 4: return "le programme associé n'a pas pu l'ouvrir";
    default: return "le programme d'ouverture a échoué (code " + std::to_string(code) + ")";
  }
}

}  // namespace

std::optional<std::string> ouvrirAvecProgrammeAssocie(const std::string& cible, std::chrono::milliseconds attente) {
  std::string programme = "xdg-open";
  std::string argument = cible;
  char* argv[] = {programme.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int erreur = posix_spawnp(&pid, programme.c_str(), nullptr, nullptr, argv, environ);
  if (erreur != 0) return std::generic_category().message(erreur);

  const auto limite = std::chrono::steady_clock::now() + attente;
  for (;;) {
    int statut = 0;
    const pid_t fini = waitpid(pid, &statut, WNOHANG);
    if (fini == pid) {
      if (WIFEXITED(statut) && WEXITSTATUS(statut) == 0) return std::nullopt;
      return raisonEchec(statut);
    }
    if (fini < 0 && errno != EINTR) return std::nullopt;  // reaped elsewhere: nothing more to learn
    if (std::chrono::steady_clock::now() >= limite) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: reaped in the background so that no zombie remains.
  std::thread([pid] {
    int statut = 0;
    while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace mirelo::plateforme

#endif
