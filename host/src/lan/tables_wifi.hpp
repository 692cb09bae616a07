// The server's copy of the module tables, kept as JSON text: a push keeps the owner's text
// and each record is a slice of it, so that taking a push, answering a read and replacing a
// record cost no tree. Records are found by id through an index.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirelo {

// A slice of a text shared with whoever still needs it, such as an answer being sent.
struct TextePartage {
  std::shared_ptr<const std::string> proprietaire;
  std::string_view vue;
};
inline TextePartage partager(std::string texte) {
  auto p = std::make_shared<const std::string>(std::move(texte));
  return {p, *p};
}

struct FicheTexte {
  std::string_view vue;  // into the kept pushed text, while `propre` is unset
  // The record's own text once it was written here; never changed, so that an answer being
  // written out may still hold it after the record is replaced.
  std::shared_ptr<const std::string> propre;
  std::string id;  // its "id" text; "" when it has none
  std::string_view texte() const { return propre ? std::string_view(*propre) : vue; }
};

struct TableTexte {
  std::string nom;
  std::string cle;           // the name as JSON text, quotes included
  bool liste = true;         // false: the value is no list and is kept as `valeur`
  std::string valeur;        // the JSON text of a value that is no list
  std::vector<FicheTexte> fiches;
  std::unordered_map<std::string, std::size_t> parId;  // the first record with each id

  void indexer();
  // The first record with this id.
  std::optional<std::size_t> position(const std::string& id) const;
};

// The tables as they were at one moment, without a copy of any record: views into texts
// that `gardes` keep alive. Taken under the state lock, written out once it is let go.
struct TablesFigees {
  std::vector<std::shared_ptr<const std::string>> gardes;
  std::string_view intact;  // the whole tables object, when nothing changed since the push
  struct Table {
    std::string debut;  // `"name":`, followed by the value itself when it is no list
    bool liste = true;
    std::vector<std::string_view> fiches;
  };
  std::vector<Table> tables;

  // The compact JSON text of the tables object.
  std::string texte() const;
};

struct TablesWifi {
  std::shared_ptr<const std::string> texteGarde;  // the pushed text the slices point into
  std::string_view texteIntact;  // the whole tables object, while nothing changed since the push
  std::vector<TableTexte> tables;  // in the pushed order

  TableTexte* trouver(std::string_view nom);
  const TableTexte* trouver(std::string_view nom) const;
  // The table's list of records, made an empty list when it is missing or no list.
  TableTexte& liste(const std::string& nom);
  // Puts the record in place of the first one with its id, or at the end.
  void remplacerOuAjouter(TableTexte& table, std::string id, std::string texte);
  void retirerParId(TableTexte& table, const std::string& id);
  // Marks the kept text as no longer the whole tables object.
  void modifiees() { texteIntact = {}; }

  // The compact JSON text of the tables object, as a tree of them would be written.
  std::string texte() const { return figer().texte(); }
  TablesFigees figer() const;
};

// From a tree (tests, and pushes whose text is not compact).
TablesWifi tablesDepuisJson(const nlohmann::ordered_json& tables);
nlohmann::ordered_json tablesEnJson(const TablesWifi& tables);

// A pushed snapshot ready to apply: every part but the tables as a value, the tables as text.
struct SnapshotPousse {
  nlohmann::ordered_json reste = nlohmann::ordered_json::object();  // the snapshot without `tables`
  std::optional<TablesWifi> tables;  // when the snapshot's `tables` is an object
  std::uint64_t octets = 0;          // the length of the pushed text
};

// Reads a pushed snapshot. A compact text (no white space, strings and numbers written as
// this program writes them, no repeated key) is taken by a structural scan and kept; any
// other text is parsed in full. Throws nlohmann's parse_error when it is no JSON.
SnapshotPousse lireSnapshotPousse(std::string texte);
// The same from a tree.
SnapshotPousse snapshotDepuisJson(nlohmann::ordered_json snapshot, std::uint64_t octets);

// The structural scan alone: the tables, or nullopt when the text is not what it expects.
std::optional<SnapshotPousse> balayerSnapshot(std::shared_ptr<const std::string> texte);

}  // namespace mirelo
