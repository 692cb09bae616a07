/*
 * Locates, reads and writes the LAN server's state file. The path is built from the data folder
 * and the package id, cleaned into a file name. A read refuses anything that is not a regular file
 * and turns every failure into nullopt. A write goes to a sibling ".tmp" file that is flushed to
 * disk, then put in place of the real file, and the folder is synchronised afterwards.
 */
#include "lan/fichier_etat.hpp"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include "bridge/nom_fichier.hpp"
#include "platform/fichiers_systeme.hpp"

namespace mirelo {

namespace fs = std::filesystem;

fs::path cheminFichierEtat(const fs::path& dossierDonnees, std::string_view identifiantPaquet) {
  return dossierDonnees / "MIRELO" / plateforme::cheminUtf8(nettoyerNom(identifiantPaquet, identifiantPaquetParDefaut)) /
         "wifi_state.json";
}

std::optional<std::string> lireFichierEtat(const fs::path& chemin) {
  // A folder or a pipe in its place is no state file: reading one throws or blocks.
  std::error_code ec;
  // The error code keeps a missing or unreachable path from throwing; is_regular_file then answers
  // false.
  if (!fs::is_regular_file(chemin, ec)) return std::nullopt;
  try {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return std::nullopt;
    std::string contenu{std::istreambuf_iterator<char>(f), {}};
    // A stream that merely reached the end sets only eofbit and failbit, so only badbit marks a
    // read that went wrong.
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
  // Both the write and the flush have to succeed. fclose still runs when either fails, so the
  // handle is never leaked.
  const bool ok = std::fwrite(contenu.data(), 1, contenu.size(), f) == contenu.size() && plateforme::viderSurDisque(f);
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool ecrireFichierEtat(const fs::path& chemin, std::string_view contenu) {
  std::error_code ec;
  fs::create_directories(chemin.parent_path(), ec);
  if (ec) return false;
  fs::path temporaire = chemin;
  // The temporary file sits in the same folder as the target, so the later replacement stays
  // within one file system.
  temporaire += ".tmp";
  if (!ecrireSurDisque(temporaire, contenu)) {
    fs::remove(temporaire, ec);
    return false;
  }
  if (plateforme::remplacerFichier(temporaire, chemin)) {
    fs::remove(temporaire, ec);
    return false;
  }
  // Synchronising the folder makes the new directory entry itself durable, not only the file's
  // bytes.
  plateforme::synchroniserDossier(chemin.parent_path());
  return true;
}

}  // namespace mirelo
