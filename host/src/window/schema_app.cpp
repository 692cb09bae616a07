/*
 * Maps between the application's scheme URIs and asset paths, and decides which navigations the
 * page may make. adresseApp builds an address from a path, and cheminDemande goes the other way
 * for incoming requests: it checks the origin, drops query and fragment, then percent-decodes.
 * navigationAutorisee only compares prefixes and exact strings.
 */
#include "window/schema_app.hpp"

namespace mirelo {

namespace {

int valeurHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An invalid escape is kept as it stands: it then matches no asset.
std::string decoderPourcent(std::string_view texte) {
  std::string resultat;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    // The test i + 2 < size ensures two characters follow the '%'. For "%41" (size 3, i = 0) it
    // holds and gives 'A', while a trailing "%4" is copied unchanged.
    if (texte[i] == '%' && i + 2 < texte.size()) {
      const int haut = valeurHex(texte[i + 1]);
      const int bas = valeurHex(texte[i + 2]);
      if (haut >= 0 && bas >= 0) {
        // Any byte can come out of an escape, so "%2F" yields '/' after the path was already split
        // from the query.
        resultat += static_cast<char>(haut * 16 + bas);
        i += 2;
        continue;
      }
    }
    resultat += texte[i];
  }
  return resultat;
}

std::string prefixeApp() { return std::string(origineApp) + "/"; }

}  // namespace

std::string adresseApp(std::string_view chemin) {
  while (chemin.starts_with('/')) chemin.remove_prefix(1);
  return prefixeApp() + std::string(chemin);
}

std::optional<std::string> cheminDemande(std::string_view uri) {
  if (!uri.starts_with(origineApp)) return std::nullopt;
  std::string_view chemin = uri.substr(origineApp.size());
  // When there is no '?' or '#', find_first_of returns npos and substr keeps the whole rest.
  chemin = chemin.substr(0, chemin.find_first_of("?#"));
  if (chemin.empty()) return "/";
  if (!chemin.starts_with('/')) return std::nullopt;  // "mirelo://application/…"
  return decoderPourcent(chemin);
}

bool navigationAutorisee(std::string_view uri) {
  return uri.starts_with(prefixeApp()) || uri == "about:blank" || uri == "about:srcdoc" ||
         uri.starts_with("blob:" + prefixeApp());
}

}  // namespace mirelo
