#include "bridge/liens.hpp"

#include <cstring>

#include "platform/ouvrir.hpp"
#include "reglages.hpp"

namespace mirelo {

namespace {

bool hexa(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters a URI may hold as they are (RFC 3986: unreserved, gen-delims,
// sub-delims), "%" only as the start of a percent-encoded byte. Spaces, quotes,
// control and non-ASCII bytes are left out: the opener must get the very link
// that was checked, never one it may split or reinterpret.
bool syntaxeUriValide(std::string_view url) {
  static constexpr const char* ponctuation = "-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) continue;
    if (c == '%') {
      if (i + 2 >= url.size() || !hexa(url[i + 1]) || !hexa(url[i + 2])) return false;
      i += 2;
      continue;
    }
    if (c == '\0' || std::strchr(ponctuation, c) == nullptr) return false;
  }
  return true;
}

}  // namespace

bool lienAutorise(std::string_view url) {
  return (url.starts_with(reglages::prefixeWhatsApp) || url.starts_with(reglages::prefixeSiteFabricant)) &&
         syntaxeUriValide(url);
}

ResultatCommande ouvrirUrlExterne(const std::string& url) {
  if (!lienAutorise(url)) return ResultatCommande::echec(texteRefusLien);
  if (auto erreur = plateforme::ouvrirAvecProgrammeAssocie(url))
    return ResultatCommande::echec("Ouverture externe impossible : " + *erreur);
  return ResultatCommande::succes(nullptr);
}

}  // namespace mirelo
