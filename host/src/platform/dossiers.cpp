/*
 * Resolves the user's folders from environment variables first, then from the platform's `systeme`
 * functions, ending with the temporary folder, so each function yields some path.
 */
#include "platform/dossiers.hpp"

#include <cstdlib>

namespace mirelo::plateforme {

namespace fs = std::filesystem;

std::optional<fs::path> variableDossier(const char* nom) {
#ifdef _WIN32
  // Widens byte by byte, which is right for the ASCII variable names passed here.
  std::wstring large(nom, nom + std::char_traits<char>::length(nom));
  const wchar_t* valeur = _wgetenv(large.c_str());
#else
  const char* valeur = std::getenv(nom);
#endif
  // An unset variable and an empty one are treated alike.
  if (!valeur || !*valeur) return std::nullopt;
  return fs::path(valeur);
}

fs::path dossierDocuments() {
#ifdef _WIN32
  // The system's Documents first: it follows a folder moved by OneDrive.
  if (auto connu = systeme::documents()) return *connu;
#endif
  if (auto profil = variableDossier("USERPROFILE")) return *profil / "Documents";
  if (auto local = variableDossier("LOCALAPPDATA")) return *local;
  return systeme::documents().value_or(dossierTemporaire());
}

fs::path dossierDonneesApplication() {
  if (auto local = variableDossier("LOCALAPPDATA")) return *local;
  return systeme::donneesApplication().value_or(dossierTemporaire());
}

fs::path dossierCache() {
  if (auto local = variableDossier("LOCALAPPDATA")) return *local;
  return systeme::cache().value_or(dossierTemporaire());
}

fs::path dossierTemporaire() {
  std::error_code ec;
  fs::path dossier = fs::temp_directory_path(ec);
  // The current folder "." when the system gives no temporary folder.
  return ec ? fs::path(".") : dossier;
}

}  // namespace mirelo::plateforme
