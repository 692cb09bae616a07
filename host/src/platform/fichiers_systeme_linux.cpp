// Linux: open(O_EXCL), fsync and rename(2).
#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fichiers_systeme.hpp"

namespace mirelo::plateforme {

// O_EXCL makes the open fail with EEXIST when the name is taken, which generic_category compares
// equal to std::errc::file_exists; O_CLOEXEC keeps the descriptor from child processes.
std::FILE* creerFichierExclusif(const std::filesystem::path& chemin, std::error_code& erreur) {
  const int d = open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::FILE* f = d >= 0 ? fdopen(d, "wb") : nullptr;
  if (f == nullptr) {
    // erreur is set only on failure and left untouched on success; a descriptor that fdopen could
    // not wrap is closed so it does not leak.
    erreur.assign(errno, std::generic_category());
    if (d >= 0) close(d);
  }
  return f;
}

// fflush first moves the stdio buffer into the kernel; fsync then forces it to the disk, so the
// order cannot be swapped.
bool viderSurDisque(std::FILE* f) { return std::fflush(f) == 0 && fsync(fileno(f)) == 0; }

std::error_code remplacerFichier(const std::filesystem::path& source, const std::filesystem::path& cible) {
  std::error_code erreur;
  std::filesystem::rename(source, cible, erreur);
  return erreur;
}

// Failures are ignored: the rename has already happened.
void synchroniserDossier(const std::filesystem::path& dossier) {
  const int d = open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  fsync(d);
  close(d);
}

}  // namespace mirelo::plateforme

#endif
