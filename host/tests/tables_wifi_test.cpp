// The pushed snapshot taken by a structural scan: the tables it keeps must be written out
// byte for byte as a full parse would write them, and any text the scan does not expect
// must go the full parse's way.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "lan/http.hpp"
#include "lan/tables_wifi.hpp"

namespace mirelo {
namespace {

using Json = nlohmann::ordered_json;

// Puts the tables between members that precede and follow them, one a string full of escaped
// braces and quotes, so a scan must find "tables" past JSON-looking text.
std::string avecTables(const std::string& tables) {
  return R"({"app_nom":"A","structure":{"nomOrganisme":"{\"x\"}"},"tables":)" + tables + R"(,"tombstones":[]})";
}

// What the snapshot gives through a full parse: its tables written out, each record's id, the rest.
struct Attendu {
  std::string tables;
  std::vector<std::vector<std::string>> ids;
  Json reste;
};
// ordered_json keeps the text's order, so the ids follow table order. A record that is not an
// object or has no string id gives "", e.g. {"id":5}, 7 and null, and a table that is not an array
// gives an empty list.
Attendu parFullParse(const std::string& texte) {
  Json snapshot = Json::parse(texte);
  Attendu a;
  a.tables = texteJson(snapshot["tables"]);
  for (const auto& [nom, liste] : snapshot["tables"].items()) {
    auto& ids = a.ids.emplace_back();
    if (liste.is_array())
      for (const auto& r : liste)
        ids.push_back(r.is_object() && r.contains("id") && r["id"].is_string() ? r["id"].get<std::string>() : "");
  }
  snapshot.erase("tables");
  a.reste = snapshot;
  return a;
}

// parBalayage says whether the structural scan must accept the text. Either way lireSnapshotPousse
// must give what the full parse gives.
void verifier(const std::string& texte, bool parBalayage) {
  SCOPED_TRACE(texte);
  const Attendu attendu = parFullParse(texte);
  EXPECT_EQ(balayerSnapshot(std::make_shared<const std::string>(texte)).has_value(), parBalayage);
  const SnapshotPousse lu = lireSnapshotPousse(texte);
  ASSERT_TRUE(lu.tables.has_value());
  EXPECT_EQ(lu.tables->texte(), attendu.tables);
  EXPECT_EQ(lu.reste, attendu.reste);
  EXPECT_EQ(lu.octets, texte.size());
  ASSERT_EQ(lu.tables->tables.size(), attendu.ids.size());
  for (std::size_t t = 0; t < attendu.ids.size(); ++t) {
    const TableTexte& table = lu.tables->tables[t];
    ASSERT_EQ(table.fiches.size(), attendu.ids[t].size());
    for (std::size_t i = 0; i < table.fiches.size(); ++i) {
      EXPECT_EQ(table.fiches[i].id, attendu.ids[t][i]);
      // Each record's text must already be in the written-out form: reparsing and writing it again
      // gives the same bytes.
      EXPECT_EQ(table.fiches[i].texte(), texteJson(Json::parse(table.fiches[i].texte())));
    }
  }
}

TEST(SnapshotBalaye, MemesTablesQueLAnalyseComplete) {
  const std::string compacts[] = {
      R"({})",
      R"({"p":[]})",
      R"({"p":[{"id":"a{b}[c]","t":"}]),{\"id\":\"faux\"}"},{"id":"q\"\\"}]})",
      R"({"p":[{"t":"\b\f\n\r\t\u0001\u001f","id":"ctl"},{"id":"é中😀","nom":"Ça ~"}]})",
      "{\"p\":[{\"id\":\"del\x7f\"}]}",
      R"({"p":[{"x":{"id":"pas celui-ci"},"id":"celui-ci"},{"x":{"id":"interne"}},{"id":5},7,"id",null,[{"id":"z"}]]})",
      R"({"p":[{"id":"n","l":[[1,[2,[[]]]],{},[{"a":[true,false,null]}]]}],"vide":[],"pas liste":{"a":[1]},"n":5})",
      R"({"p":[{"id":"nb","a":-12,"b":0,"c":123456789012345678,"d":1234567890123456789,"e":1.5,"f":-0.25,"g":1e+21}]})",
      R"({"p":[{"id":"a"},{"id":"a","double":true}],"q\"uote":[{"id":"b"}]})",
  };
  // Compact texts: braces, brackets and quotes inside strings, ids nested below the record,
  // non-string ids, ids repeated across records, and a table that is not a list. The scan must
  // accept every one.
  for (const auto& tables : compacts) verifier(avecTables(tables), true);

  // Written another way than this program writes: the full parse decides.
  const std::string autres[] = {
      R"({ "p":[]})",
      R"({"p":[{"id":"q\/"}]})",
      R"({"p":[{"id":"\u00e9"}]})",
      R"({"p":[{"id":"\u007e"}]})",
      R"({"p":[{"id":"\u0008"}]})",
      R"({"p":[{"id":"\u001F"}]})",
      R"({"p":[{"id":"x","v":1.0e5}]})",
      R"({"p":[{"id":"x","v":1E5}]})",
      R"({"p":[{"id":"x","v":-0}]})",
      R"({"p":[{"id":"x","v":100000000000000000000}]})",
      R"({"p":[{"id":"x","v":1.50}]})",
      R"({"p":[{"id":"a","id":"b"}]})",
      R"({"p":[],"p":[{"id":"b"}]})",
  };
  // Spaces, escapes where a plain character would do, uppercase hex, exponent forms, -0, an
  // integer too wide for 64 bits, a trailing zero and repeated keys: the scan must decline each.
  for (const auto& tables : autres) verifier(avecTables(tables), false);
  // A repeated top-level "tables" key must also send the text to the full parse.
  verifier(R"({"tables":{"p":[]},"tables":{"q":[]}})", false);
  // So must any text after the closing brace, even a newline.
  verifier(avecTables(R"({"p":[]})") + "\n", false);
}

// A mismatched bracket, an invalid UTF-8 byte, a raw newline inside a string, a leading zero, text
// after the document and empty input: the scan returns nothing and the full read throws.
TEST(SnapshotBalaye, TexteInvalideRefuseCommeParLAnalyse) {
  for (const std::string& texte :
       {avecTables(R"({"p":[}})"), avecTables("{\"p\":[{\"id\":\"\xff\"}]}"), avecTables("{\"p\":[\"a\nb\"]}"),
        avecTables(R"({"p":[01]})"), std::string(R"({"tables":{}} x)"), std::string("")}) {
    EXPECT_FALSE(balayerSnapshot(std::make_shared<const std::string>(texte))) << texte;
    EXPECT_THROW(lireSnapshotPousse(texte), Json::parse_error) << texte;
  }
}

// When "tables" is absent or not an object, or the top level is not an object, no tables are read
// and the rest carries no "tables" key.
TEST(SnapshotBalaye, TablesAbsentesOuPasObjet) {
  for (const std::string& texte : {std::string(R"({"app_nom":"A"})"), std::string(R"({"tables":[1]})"),
                                  std::string(R"({"tables":"x"})"), std::string(R"([1,2])")}) {
    const SnapshotPousse lu = lireSnapshotPousse(texte);
    EXPECT_FALSE(lu.tables.has_value()) << texte;
    EXPECT_FALSE(lu.reste.contains("tables")) << texte;
  }
}

}  // namespace
}  // namespace mirelo
