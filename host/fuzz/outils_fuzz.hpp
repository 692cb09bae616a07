// What both fuzz targets share: how an input is cut into pieces, and the checks of the
// server's copy of the tables.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lan/api_wifi.hpp"

namespace mirelo::fuzz {

// Between two pieces of one input (a line that no JSON text and no request line holds).
inline constexpr std::string_view SEPARATEUR = "\n-8<-\n";

inline void verifier(bool condition) {
  if (!condition) std::abort();
}

inline std::vector<std::string_view> morceaux(std::string_view flux) {
  std::vector<std::string_view> resultat;
  for (std::size_t i; (i = flux.find(SEPARATEUR)) != std::string_view::npos; flux.remove_prefix(i + SEPARATEUR.size()))
    resultat.push_back(flux.substr(0, i));
  resultat.push_back(flux);
  return resultat;
}

// The tables' text is JSON, and each table's index names, for every id, its first record
// whose text holds that id.
inline void verifierTables(const TablesWifi& tables) {
  using Json = nlohmann::ordered_json;
  verifier(tablesEnJson(tables).is_object());
  for (const auto& table : tables.tables) {
    std::unordered_map<std::string, std::size_t> attendu;
    for (std::size_t i = 0; i < table.fiches.size(); ++i) {
      const Json fiche = Json::parse(table.fiches[i].texte());
      const auto id = fiche.is_object() ? fiche.find("id") : fiche.end();
      verifier(table.fiches[i].id == (id != fiche.end() && id->is_string() ? id->get<std::string>() : ""));
      attendu.emplace(table.fiches[i].id, i);
    }
    verifier(table.parId == attendu);
  }
}

}  // namespace mirelo::fuzz
