/*
 * Reads values out of JSON objects without throwing, trims and lower-cases texts, formats epoch
 * milliseconds as UTC text, and finds accounts or strips their secrets. A non-object, a missing
 * key or a value of the wrong type gives "", false or nullopt rather than an error.
 */
#include "lan/outils_wifi.hpp"

#include <chrono>
#include <cstdio>

namespace mirelo::wifi {

std::string texte(const Json& objet, const char* cle) {
  if (!objet.is_object()) return "";
  const auto it = objet.find(cle);
  return it != objet.end() && it->is_string() ? it->get<std::string>() : "";
}

bool estVrai(const Json& objet, const char* cle) {
  if (!objet.is_object()) return false;
  const auto it = objet.find(cle);
  return it != objet.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::uint64_t> entier(const Json& objet, const char* cle) {
  if (!objet.is_object()) return std::nullopt;
  const auto it = objet.find(cle);
  if (it == objet.end()) return std::nullopt;
  // Parsed JSON holds non-negative integers as unsigned, values built in C++ as signed.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // A negative integer or a floating-point number gives nullopt.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

std::string sansEspaces(std::string_view texte) {
  constexpr std::string_view espaces = " \t\n\r\f\v";
  const auto debut = texte.find_first_not_of(espaces);
  // All white space or empty gives "", and then a last non-space character always exists.
  if (debut == std::string_view::npos) return "";
  return std::string(texte.substr(debut, texte.find_last_not_of(espaces) - debut + 1));
}

std::string minuscules(std::string_view texte) {
  // Identifiers are lower-cased by the page with the full Unicode rules; the
  // letters of French and neighbouring languages (two-byte UTF-8) are enough here.
  std::string resultat(texte);
  for (std::size_t i = 0; i < resultat.size(); ++i) {
    const auto octet = static_cast<unsigned char>(resultat[i]);
    if (octet >= 'A' && octet <= 'Z') {
      resultat[i] = static_cast<char>(octet + 32);
      continue;
    }
    // Only two-byte UTF-8 sequences are touched, so every ASCII case is handled above.
    if ((octet & 0xE0) != 0xC0 || i + 1 >= resultat.size()) continue;
    const auto suite = static_cast<unsigned char>(resultat[i + 1]);
    if ((suite & 0xC0) != 0x80) continue;
    unsigned point = ((octet & 0x1Fu) << 6) | (suite & 0x3Fu);
    // É is C3 89, point 0xC9, raised to 0xE9 (é), written back as C3 A9; 0xD7 (×) is left out, and
    // in Ā..ķ upper case is even and lower odd, in Ĺ..ň upper case odd and lower even.
    if (point >= 0xC0 && point <= 0xDE && point != 0xD7)
      point += 0x20;
    else if (point == 0x178)
      point = 0xFF;
    else if ((point >= 0x100 && point <= 0x137) || (point >= 0x14A && point <= 0x177))
      point |= 1;
    else if ((point >= 0x139 && point <= 0x148) || (point >= 0x179 && point <= 0x17E))
      point += point & 1;
    // Every lowered point stays below 0x180, so it fits the same two bytes and the length never
    // changes.
    resultat[i] = static_cast<char>(0xC0 | (point >> 6));
    resultat[i + 1] = static_cast<char>(0x80 | (point & 0x3F));
    ++i;
  }
  return resultat;
}

std::string texteIso(std::uint64_t ms) {
  // Days since 1970 become a calendar date: ms 90'061'001 is day 1 (1970-01-02), and the 3'661'001
  // ms left give 01:01:01.001.
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{ms / 86'400'000}}};
  const unsigned dansJour = static_cast<unsigned>(ms % 86'400'000);
  char tampon[40];
  std::snprintf(tampon, sizeof tampon, "%04d-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), dansJour / 3'600'000,
                dansJour / 60'000 % 60, dansJour / 1000 % 60, dansJour % 1000);
  return tampon;
}

void augmenterRevision(EtatServeurWifi& etat) {
  if (etat.revision != UINT64_MAX) ++etat.revision;
}

Json* compteParId(EtatServeurWifi& etat, std::string_view id) {
  // The first object whose "id" matches; nullptr when none does.
  for (auto& compte : etat.comptes)
    if (compte.is_object() && texte(compte, "id") == id) return &compte;
  return nullptr;
}

Json vuePublique(const Json& compte) {
  Json vue = compte.is_object() ? compte : Json::object();
  for (const char* cle : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex"}) vue.erase(cle);
  return vue;
}

}  // namespace mirelo::wifi
