// Base64 decoding and name cleaning of the file-saving command.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "bridge/base64.hpp"
#include "bridge/nom_fichier.hpp"

namespace mirelo {
namespace {

TEST(DecoderBase64, Cas) {
  const std::pair<std::string, std::optional<std::string>> cas[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TWE", "Ma"},          // padding optional
      {"TQ==", "M"},
      {"TQ", "M"},
      {"T", ""},              // leftover bits dropped
      {"TWFu=ignored!!", "Man"},  // stops at the first "="
      {" T\tW\nF\fu\r ", "Man"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAEC", std::string("\0\1\2", 3)},
      {"-_-_", std::nullopt},  // URL-safe alphabet refused
      {"TW-u", std::nullopt},
      {"TW_u", std::nullopt},
      {"TWFu\v", std::nullopt},  // vertical tab is not in the white-space list
      {"TWé=", std::nullopt},
  };
  for (const auto& [entree, attendu] : cas) EXPECT_EQ(decoderBase64(entree), attendu) << entree;
}

TEST(DecoderBase64, LignesDe76Caracteres) {
  std::string octets;
  for (int i = 0; i < 300; ++i) octets += static_cast<char>(i * 7);
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string texte;  // encoded here so the test does not trust the decoder
  for (std::size_t i = 0; i < octets.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(octets[i]) << 16 |
                       (i + 1 < octets.size() ? static_cast<unsigned char>(octets[i + 1]) << 8 : 0) |
                       (i + 2 < octets.size() ? static_cast<unsigned char>(octets[i + 2]) : 0);
    texte += alphabet[n >> 18 & 63];
    texte += alphabet[n >> 12 & 63];
    texte += i + 1 < octets.size() ? alphabet[n >> 6 & 63] : '=';
    texte += i + 2 < octets.size() ? alphabet[n & 63] : '=';
  }
  std::string avecLignes;
  for (std::size_t i = 0; i < texte.size(); i += 76) avecLignes += texte.substr(i, 76) + "\r\n";
  EXPECT_EQ(decoderBase64(avecLignes), octets);
}

TEST(NettoyerNom, Cas) {
  const std::pair<const char*, const char*> cas[] = {
      {"rapport.pdf", "rapport.pdf"},
      {"Devis N 12-b_final.pdf", "Devis N 12-b_final.pdf"},
      {"../../x.pdf", "defaut"},             // still holds ".." after cleaning
      {"a..b.pdf", "defaut"},
      {"facture-été.pdf", "facture-_t_.pdf"},  // one "_" per accented letter
      {"€€.pdf", "__.pdf"},
      {"dossier/sous\\nom.pdf", "dossier_sous_nom.pdf"},
      {"C:\\Windows\\x.pdf", "C__Windows_x.pdf"},
      {"/etc/passwd", "_etc_passwd"},
      {"...", "defaut"},
      {" . . ", "defaut"},
      {"", "defaut"},
      {"   ", "defaut"},
      {"  .cache.  ", "cache"},
      {". a .", "a"},
      {"rapport.pdf .", "rapport.pdf"},  // Windows would drop the trailing " ." and save another name
      {"rapport. .", "rapport"},
      // Windows device names, whatever the case and extension, must not reach the file system as such.
      {"CON", "_CON"},
      {"con.pdf", "_con.pdf"},
      {"Nul.tar.csv", "_Nul.tar.csv"},
      {"aux .json", "_aux .json"},
      {"PRN", "_PRN"},
      {"COM1.pdf", "_COM1.pdf"},
      {"lpt9", "_lpt9"},
      {"COM0.pdf", "COM0.pdf"},
      {"COM10.pdf", "COM10.pdf"},
      {"CONSOLE.pdf", "CONSOLE.pdf"},
      {"mon CON.pdf", "mon CON.pdf"},
      {"com\u00b9.pdf", "com_.pdf"},
      {"a\tb\n", "a_b_"},
      {"MIRELO Cap Solveo", "MIRELO Cap Solveo"},
  };
  for (const auto& [entree, attendu] : cas) EXPECT_EQ(nettoyerNom(entree, "defaut"), attendu) << entree;
}

}  // namespace
}  // namespace mirelo
