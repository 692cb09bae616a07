// Linux: the XDG base directories, and the Documents folder the desktop names in
// user-dirs.dirs (~/Dokumente on a German desktop), read by the rules GLib follows.
// Read here rather than through GLib: the core links no GLib, and GLib keeps the
// file's first reading for the life of the process.
#ifndef _WIN32

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/dossiers.hpp"

namespace mirelo::plateforme {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> maison() { return variableDossier("HOME"); }

// The value of `cle` in user-dirs.dirs: `KEY="$HOME/rest"` or `KEY="/absolute"`, blanks
// allowed around the key and the '=', the value running to the line's last quote, one
// trailing slash dropped; the last line that names the key wins. Nothing is unescaped.
std::optional<fs::path> dossierUtilisateur(std::string_view cle) {
  std::optional<fs::path> config = variableDossier("XDG_CONFIG_HOME");
  if (!config) {
    if (auto m = maison()) config = *m / ".config";
    else return std::nullopt;
  }
  std::ifstream fichier(*config / "user-dirs.dirs");
  std::optional<fs::path> trouve;
  std::string ligne;
  while (std::getline(fichier, ligne)) {
    std::string_view reste(ligne);
    const auto sauterBlancs = [&] { reste.remove_prefix(std::min(reste.find_first_not_of(" \t"), reste.size())); };
    sauterBlancs();
    if (!reste.starts_with(cle)) continue;
    reste.remove_prefix(cle.size());
    sauterBlancs();
    if (!reste.starts_with('=')) continue;
    reste.remove_prefix(1);
    sauterBlancs();
    if (!reste.starts_with('"')) continue;
    reste.remove_prefix(1);
    const bool relatif = reste.starts_with("$HOME");
    if (relatif) reste.remove_prefix(5);
    else if (!reste.starts_with('/')) continue;
    const std::size_t fin = reste.rfind('"');
    if (fin == std::string_view::npos) continue;
    reste = reste.substr(0, fin);
    if (reste.ends_with('/')) reste.remove_suffix(1);
    if (!relatif) {
      trouve = fs::path(reste);
    } else if (auto m = maison()) {
      while (reste.starts_with('/')) reste.remove_prefix(1);
      trouve = reste.empty() ? *m : *m / reste;
    }
  }
  return trouve;
}

}  // namespace

namespace systeme {

std::optional<fs::path> documents() {
  if (auto xdg = variableDossier("XDG_DOCUMENTS_DIR")) return xdg;
  if (auto nomme = dossierUtilisateur("XDG_DOCUMENTS_DIR")) return nomme;
  if (auto m = maison()) return *m / "Documents";
  return std::nullopt;
}

std::optional<fs::path> donneesApplication() {
  if (auto xdg = variableDossier("XDG_DATA_HOME")) return xdg;
  if (auto m = maison()) return *m / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> cache() {
  if (auto xdg = variableDossier("XDG_CACHE_HOME")) return xdg;
  if (auto m = maison()) return *m / ".cache";
  return std::nullopt;
}

}  // namespace systeme

}  // namespace mirelo::plateforme

#endif
