#include "bridge/nom_fichier.hpp"

namespace mirelo {

namespace {

bool garde(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

bool suiteUtf8(unsigned char c) { return (c & 0xC0) == 0x80; }

char majuscule(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens a device, not a file, for these names whatever follows the first
// dot and whatever their letter case ("con.pdf", "Lpt1 .csv").
bool nomDePeripherique(std::string_view nom) {
  std::string_view base = nom.substr(0, nom.find('.'));
  while (base.ends_with(' ')) base.remove_suffix(1);
  std::string haut;
  for (const char c : base) haut += majuscule(c);
  if (haut == "CON" || haut == "PRN" || haut == "AUX" || haut == "NUL") return true;
  return haut.size() == 4 && (haut.starts_with("COM") || haut.starts_with("LPT")) && haut[3] >= '1' &&
         haut[3] <= '9';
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
  // Windows drops a trailing space or dot from a name, so "a.pdf ." would be
  // saved as another file than the one answered; spaces and dots go at both ends.
  const std::size_t debut = nom.find_first_not_of(" .");
  if (debut == std::string::npos) return std::string(parDefaut);
  nom = nom.substr(debut, nom.find_last_not_of(" .") + 1 - debut);
  if (nom.find("..") != std::string::npos) return std::string(parDefaut);
  if (nomDePeripherique(nom)) nom.insert(0, "_");
  return nom;
}

}  // namespace mirelo
