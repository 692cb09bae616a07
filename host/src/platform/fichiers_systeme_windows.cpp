// Windows: CreateFileW and MoveFileExW on UTF-16 paths.
#ifdef _WIN32

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <thread>

#include "platform/fichiers_systeme.hpp"

namespace mirelo::plateforme {

// CREATE_NEW rather than fopen's "x" mode, which the system's C runtime may not know.
std::FILE* creerFichierExclusif(const std::filesystem::path& chemin, std::error_code& erreur) {
  const HANDLE h = CreateFileW(chemin.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) erreur = std::make_error_code(std::errc::file_exists);
    else erreur.assign(static_cast<int>(code), std::system_category());
    return nullptr;
  }
  const int d = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  std::FILE* f = d >= 0 ? _fdopen(d, "wb") : nullptr;
  if (f == nullptr) {
    erreur = std::make_error_code(std::errc::io_error);
    if (d >= 0) _close(d);
    else CloseHandle(h);
  }
  return f;
}

bool viderSurDisque(std::FILE* f) { return std::fflush(f) == 0 && _commit(_fileno(f)) == 0; }

// Another program (a reader of the same file, an antivirus, an indexer, a PDF viewer)
// holding the target open makes the rename fail for a moment: it is tried again for a
// short while before the failure is reported.
std::error_code remplacerFichier(const std::filesystem::path& source, const std::filesystem::path& cible) {
  using namespace std::chrono_literals;
  const auto limite = std::chrono::steady_clock::now() + 2s;
  auto pause = 5ms;
  for (;;) {
    if (MoveFileExW(source.c_str(), cible.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    const DWORD code = GetLastError();
    const bool occupe = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
                        (code == ERROR_ACCESS_DENIED && !std::filesystem::is_directory(cible));
    if (!occupe || std::chrono::steady_clock::now() >= limite)
      return {static_cast<int>(code), std::system_category()};
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// MOVEFILE_WRITE_THROUGH already waits for the rename to reach the disk.
void synchroniserDossier(const std::filesystem::path&) {}

}  // namespace mirelo::plateforme

#endif
