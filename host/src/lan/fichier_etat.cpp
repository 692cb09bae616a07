#include "lan/fichier_etat.hpp"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "bridge/nom_fichier.hpp"

namespace mirelo {

namespace fs = std::filesystem;

fs::path cheminFichierEtat(const fs::path& dossierDonnees, std::string_view identifiantPaquet) {
  return dossierDonnees / "MIRELO" / nettoyerNom(identifiantPaquet, identifiantPaquetParDefaut) / "wifi_state.json";
}

std::optional<std::string> lireFichierEtat(const fs::path& chemin) {
  // A folder or a pipe in its place is no state file: reading one throws or blocks.
  std::error_code ec;
  if (!fs::is_regular_file(chemin, ec)) return std::nullopt;
  try {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return std::nullopt;
    std::string contenu{std::istreambuf_iterator<char>(f), {}};
    if (f.bad()) return std::nullopt;
    return contenu;
  } catch (const std::exception&) {
    return std::nullopt;  // a read error
  }
}

namespace {

// Writes and flushes to the disk; false on any failure.
bool ecrireSurDisque(const fs::path& chemin, std::string_view contenu) {
#ifdef _WIN32
  std::FILE* f = _wfopen(chemin.c_str(), L"wb");
#else
  std::FILE* f = std::fopen(chemin.c_str(), "wb");
#endif
  if (!f) return false;
  bool ok = std::fwrite(contenu.data(), 1, contenu.size(), f) == contenu.size() && std::fflush(f) == 0;
#ifdef _WIN32
  ok = ok && _commit(_fileno(f)) == 0;
#else
  ok = ok && fsync(fileno(f)) == 0;
#endif
  return std::fclose(f) == 0 && ok;
}

// Makes the rename itself survive a power cut.
void synchroniserDossier(const fs::path& dossier) {
#ifndef _WIN32
  const int d = open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  fsync(d);
  close(d);
#else
  (void)dossier;
#endif
}

}  // namespace

bool ecrireFichierEtat(const fs::path& chemin, std::string_view contenu) {
  std::error_code ec;
  fs::create_directories(chemin.parent_path(), ec);
  if (ec) return false;
  fs::path temporaire = chemin;
  temporaire += ".tmp";
  if (!ecrireSurDisque(temporaire, contenu)) {
    fs::remove(temporaire, ec);
    return false;
  }
  fs::rename(temporaire, chemin, ec);
  if (ec) {
    fs::remove(temporaire, ec);
    return false;
  }
  synchroniserDossier(chemin.parent_path());
  return true;
}

}  // namespace mirelo
