// Linux: posix_spawn and waitpid; the browser is looked for on PATH.
#ifndef _WIN32

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/processus.hpp"

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace mirelo::plateforme {

// argv[0] is the program's path; the char pointers are taken only after textes is complete, since
// a later insert could reallocate and leave them dangling.
LancementProcessus lancerProcessus(const std::filesystem::path& programme, const std::vector<std::string>& arguments) {
  std::vector<std::string> textes{programme.string()};
  textes.insert(textes.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& texte : textes) argv.push_back(texte.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Our own descriptors are all close-on-exec: the child gets none of them.
  const int erreur = posix_spawn(&pid, textes[0].c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns its error number instead of setting errno.
  if (erreur != 0) return {std::nullopt, std::generic_category().message(erreur)};
  return {Processus{pid}, {}};
}

// EINTR retries the wait; any other failure, or an end by a signal, gives -1.
int attendreProcessus(Processus processus) {
  int statut = 0;
  while (waitpid(static_cast<pid_t>(processus.id), &statut, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
}

// Each name is tried in every PATH entry before the next name, so chromium anywhere wins over
// chromium-browser; with PATH "/usr/bin::bin" only /usr/bin is searched.
std::optional<std::filesystem::path> navigateurApplication() {
  const char* chemins = std::getenv("PATH");
  if (chemins == nullptr) return std::nullopt;
  for (const char* nom : {"chromium", "chromium-browser", "google-chrome"}) {
    std::string_view reste = chemins;
    for (;;) {
      // For the last entry find gives npos, and substr(0, npos) takes the whole remainder.
      const std::size_t fin = reste.find(':');
      const std::string_view dossier = reste.substr(0, fin);
      if (dossier.starts_with('/')) {  // an empty or relative entry names the working folder: never taken
        const std::filesystem::path candidat = std::filesystem::path(dossier) / nom;
        // X_OK checks that the file is executable for this process.
        if (access(candidat.c_str(), X_OK) == 0) return candidat;
      }
      if (fin == std::string_view::npos) break;
      reste.remove_prefix(fin + 1);
    }
  }
  return std::nullopt;
}

// The title is only for the Windows message box; here only the text is printed.
void signalerErreurDemarrage(const std::string&, const std::string& texte) {
  std::fprintf(stderr, "%s\n", texte.c_str());
}

}  // namespace mirelo::plateforme

#endif
