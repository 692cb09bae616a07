#include "bridge/nom_fichier.hpp"

namespace mirelo {

namespace {

bool garde(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

bool suiteUtf8(unsigned char c) { return (c & 0xC0) == 0x80; }

std::string rogner(const std::string& texte, char c) {
  const std::size_t debut = texte.find_first_not_of(c);
  if (debut == std::string::npos) return {};
  return texte.substr(debut, texte.find_last_not_of(c) + 1 - debut);
}

}  // namespace

std::string nettoyerNom(std::string_view texte, std::string_view parDefaut) {
  std::string nom;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const auto c = static_cast<unsigned char>(texte[i]);
    if (garde(c)) {
      nom += static_cast<char>(c);
    } else if (!(suiteUtf8(c) && i > 0 && static_cast<unsigned char>(texte[i - 1]) >= 0x80)) {
      nom += '_';  // one per character: continuation bytes of a UTF-8 sequence add nothing
    }
  }
  nom = rogner(nom, ' ');
  nom = rogner(nom, '.');
  // Only spaces left (" . ") would name the parent folder itself on Windows.
  if (rogner(nom, ' ').empty() || nom.find("..") != std::string::npos) return std::string(parDefaut);
  return nom;
}

}  // namespace mirelo
