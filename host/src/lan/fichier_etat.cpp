#include "lan/fichier_etat.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "bridge/nom_fichier.hpp"

namespace mirelo {

namespace fs = std::filesystem;

fs::path cheminFichierEtat(const fs::path& dossierDonnees, std::string_view identifiantPaquet) {
  return dossierDonnees / "MIRELO" / nettoyerNom(identifiantPaquet, identifiantPaquetParDefaut) / "wifi_state.json";
}

std::optional<std::string> lireFichierEtat(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) return std::nullopt;
  std::string contenu{std::istreambuf_iterator<char>(f), {}};
  if (f.bad()) return std::nullopt;
  return contenu;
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

}  // namespace

void ecrireFichierEtat(const fs::path& chemin, std::string_view contenu) {
  std::error_code ec;
  fs::create_directories(chemin.parent_path(), ec);
  if (ec) return;
  fs::path temporaire = chemin;
  temporaire += ".tmp";
  if (!ecrireSurDisque(temporaire, contenu)) {
    fs::remove(temporaire, ec);
    return;
  }
  fs::rename(temporaire, chemin, ec);
  if (ec) fs::remove(temporaire, ec);
}

}  // namespace mirelo
