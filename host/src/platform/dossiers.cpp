#include "platform/dossiers.hpp"

#include <cstdlib>
#include <optional>

namespace mirelo::plateforme {

namespace {

namespace fs = std::filesystem;

// An unset or empty variable counts as absent.
std::optional<fs::path> variable(const char* nom) {
#ifdef _WIN32
  std::wstring large(nom, nom + std::char_traits<char>::length(nom));
  const wchar_t* valeur = _wgetenv(large.c_str());
#else
  const char* valeur = std::getenv(nom);
#endif
  if (!valeur || !*valeur) return std::nullopt;
  return fs::path(valeur);
}

}  // namespace

fs::path dossierDocuments() {
#ifdef _WIN32
  if (auto connu = dossierDocumentsWindows()) return *connu;
#endif
  if (auto profil = variable("USERPROFILE")) return *profil / "Documents";
  if (auto local = variable("LOCALAPPDATA")) return *local;
#ifndef _WIN32
  if (auto xdg = variable("XDG_DOCUMENTS_DIR")) return *xdg;
  if (auto maison = variable("HOME")) return *maison / "Documents";
#endif
  return dossierTemporaire();
}

fs::path dossierDonneesApplication() {
  if (auto local = variable("LOCALAPPDATA")) return *local;
#ifdef _WIN32
  if (auto connu = dossierDonneesWindows()) return *connu;
#endif
#ifndef _WIN32
  if (auto xdg = variable("XDG_DATA_HOME")) return *xdg;
  if (auto maison = variable("HOME")) return *maison / ".local" / "share";
#endif
  return dossierTemporaire();
}

fs::path dossierTemporaire() {
  std::error_code ec;
  fs::path dossier = fs::temp_directory_path(ec);
  return ec ? fs::path(".") : dossier;
}

}  // namespace mirelo::plateforme
