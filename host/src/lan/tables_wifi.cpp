/*
 * Turns the tables of a pushed snapshot into per-table lists of record texts indexed by id, and
 * freezes them back into one JSON text. `lireSnapshotPousse` first tries `balayerSnapshot`, which
 * checks with `Balayage` that the text is already in the compact written form and then keeps each
 * record as a slice of the received string. When that check fails it parses the whole text and
 * rewrites every record through `tablesDepuisJson`. Shared pointers (`texteGarde`, `propre`,
 * `gardes`) keep alive every string that a slice or a frozen copy still points into.
 */
#include "lan/tables_wifi.hpp"

#include <unordered_set>
#include <utility>

namespace mirelo {

using Json = nlohmann::ordered_json;

namespace {

// Compact form with no indentation and no ASCII escaping; invalid UTF-8 is replaced instead of
// making the write throw, so it matches the text `Balayage` accepts.
std::string texteJsonCompact(const Json& valeur) {
  return valeur.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The length of the UTF-8 sequence at p as the JSON reader takes it (no overlong form, no
// surrogate, at most U+10FFFF); 0 when it is not one.
std::size_t longueurUtf8(const unsigned char* p, const unsigned char* fin) {
  // The caller guarantees p < fin, so reading the lead byte is in bounds; the following bytes are
  // bounds-checked by `suite`.
  const unsigned c = p[0];
  // Byte i must exist before `fin` and lie in [bas, haut]; the default range is that of a
  // continuation byte.
  const auto suite = [&](std::size_t i, unsigned bas = 0x80, unsigned haut = 0xBF) {
    return p + i < fin && p[i] >= bas && p[i] <= haut;
  };
  if (c >= 0xC2 && c <= 0xDF) return suite(1) ? 2 : 0;
  // A lead of E0 needs a second byte of at least A0, which refuses overlong three-byte forms; F0
  // with at least 90 does the same for four-byte forms.
  if (c == 0xE0) return suite(1, 0xA0) && suite(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return suite(1) && suite(2) ? 3 : 0;
  // ED with a second byte of at most 9F stops short of the surrogate range, and F4 with at most 8F
  // stops at U+10FFFF.
  if (c == 0xED) return suite(1, 0x80, 0x9F) && suite(2) ? 3 : 0;
  if (c == 0xF0) return suite(1, 0x90) && suite(2) && suite(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return suite(1) && suite(2) && suite(3) ? 4 : 0;
  if (c == 0xF4) return suite(1, 0x80, 0x8F) && suite(2) && suite(3) ? 4 : 0;
  return 0;
}

bool estHexMinuscule(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Walks a text that must be compact JSON written as nlohmann writes it, so that a slice of it
// is byte for byte what writing the parsed value out again would give. Any other form (white
// space, an escape or a number written another way, a repeated key) stops the walk.
class Balayage {
 public:
  explicit Balayage(std::string_view texte) : debut_(texte.data()), p_(texte.data()), fin_(texte.data() + texte.size()) {}

  const char* position() const { return p_; }
  bool fini() const { return p_ == fin_; }
  // Consumes the character only on a match, so a failed test leaves the position unchanged.
  bool lire(char attendu) {
    if (p_ == fin_ || *p_ != attendu) return false;
    ++p_;
    return true;
  }
  bool devant(char c) const { return p_ != fin_ && *p_ == c; }

  // A string at p_, quotes included.
  bool chaine() {
    if (!lire('"')) return false;
    while (p_ != fin_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      // Raw control characters are invalid inside a JSON string.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (fin_ - p_ < 2) return false;
        const char e = p_[1];
        // The solidus is not in this list because the writer leaves '/' unescaped, so a written
        // "\/" is a foreign form.
        if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          p_ += 2;
          continue;
        }
        // Only control characters without a short form are written as \u00xx.
        if (e != 'u' || fin_ - p_ < 6 || p_[2] != '0' || p_[3] != '0' || (p_[4] != '0' && p_[4] != '1') ||
            !estHexMinuscule(p_[5]))
          return false;
        const int code = (p_[4] - '0') * 16 + (p_[5] <= '9' ? p_[5] - '0' : p_[5] - 'a' + 10);
        if (code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0C || code == 0x0D) return false;
        p_ += 6;
        continue;
      }
      if (c < 0x80) {
        ++p_;
        continue;
      }
      const std::size_t n = longueurUtf8(reinterpret_cast<const unsigned char*>(p_),
                                         reinterpret_cast<const unsigned char*>(fin_));
      if (n == 0) return false;
      p_ += n;
    }
    // The text ended before the closing quote.
    return false;
  }

  // Any value; `id`, when given, receives the string under the key "id" of an object value.
  bool valeur(std::string_view* id = nullptr) {
    // Nesting is tracked with a counter and `niveaux_` instead of recursion, so deep input does
    // not grow the call stack; `niveaux_[profondeur - 1]` describes the innermost open container.
    std::size_t profondeur = 0;
    bool prochaineEstId = false;
    for (;;) {
      // A value is expected here.
      if (p_ == fin_) return false;
      const char c = *p_;
      // True only for the value that follows the key "id" of the outermost object.
      const bool estId = prochaineEstId;
      prochaineEstId = false;
      if (c == '{' || c == '[') {
        ++p_;
        ouvrir(profondeur, c == '{');
        ++profondeur;
        // An empty container closes at once; otherwise an object's first key is read before its
        // first value.
        if (lire(c == '{' ? '}' : ']')) {
          --profondeur;
        } else {
          // Only the outermost object's own "id" is looked for: in {"id":"a","x":{"id":"b"}} the
          // id is "a".
          if (c == '{' && !cle(profondeur, id != nullptr && profondeur == 1, prochaineEstId)) return false;
          continue;
        }
      } else if (c == '"') {
        const char* debut = p_;
        if (!chaine()) return false;
        // The view includes the quotes; `decoderChaine` removes them later.
        if (estId) *id = std::string_view(debut, static_cast<std::size_t>(p_ - debut));
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        if (!nombre()) return false;
      } else if (!litteral("true") && !litteral("false") && !litteral("null")) {
        return false;
      }
      // After a value: commas and closings.
      for (;;) {
        // Back at depth zero the whole value has been read, and p_ stays just past it.
        if (profondeur == 0) return true;
        const bool objet = niveaux_[profondeur - 1].objet;
        if (lire(',')) {
          if (objet && !cle(profondeur, id != nullptr && profondeur == 1, prochaineEstId)) return false;
          break;
        }
        // Anything other than a comma must close the current container; the loop then looks at
        // what follows that closing.
        if (!lire(objet ? '}' : ']')) return false;
        --profondeur;
      }
    }
  }

 private:
  struct Niveau {
    bool objet = false;
    std::vector<std::string_view> cles;
    std::unordered_set<std::string_view> ensemble;  // once an object has many keys
  };
  // Below this many keys a linear scan finds repeats; beyond it a hash set takes over.
  static constexpr std::size_t CLES_SANS_ENSEMBLE = 32;

  const char* debut_;
  const char* p_;
  const char* fin_;
  std::vector<Niveau> niveaux_;  // kept from one value to the next: no allocation per object

  void ouvrir(std::size_t profondeur, bool objet) {
    // Grows only when the nesting goes deeper than any earlier value; each level is reset on
    // reuse.
    if (profondeur == niveaux_.size()) niveaux_.emplace_back();
    Niveau& n = niveaux_[profondeur];
    n.objet = objet;
    n.cles.clear();
    n.ensemble.clear();
  }

  // A key and its colon in the object at `profondeur`; a repeated key is no written form.
  bool cle(std::size_t profondeur, bool chercherId, bool& prochaineEstId) {
    const char* debut = p_;
    if (!chaine() || !lire(':')) return false;
    // The key keeps its quotes but loses the colon, which is why it is compared with "\"id\"".
    const std::string_view k(debut, static_cast<std::size_t>(p_ - 1 - debut));
    Niveau& n = niveaux_[profondeur - 1];
    if (n.cles.size() < CLES_SANS_ENSEMBLE) {
      for (const auto autre : n.cles)
        if (autre == k) return false;
      n.cles.push_back(k);
      // At the 32nd key every key so far is copied into the set; from then on only the set is
      // consulted.
      if (n.cles.size() == CLES_SANS_ENSEMBLE) n.ensemble.insert(n.cles.begin(), n.cles.end());
    } else if (!n.ensemble.insert(k).second) {
      return false;
    }
    prochaineEstId = chercherId && k == "\"id\"";
    return true;
  }

  bool litteral(std::string_view mot) {
    if (static_cast<std::size_t>(fin_ - p_) < mot.size() || std::string_view(p_, mot.size()) != mot) return false;
    p_ += mot.size();
    return true;
  }

  // Integers of at most 18 digits are written back as they are; other numbers only when
  // writing their value gives the same text.
  bool nombre() {
    const char* debut = p_;
    if (*p_ == '-') ++p_;
    const char* chiffres = p_;
    while (p_ != fin_ && *p_ >= '0' && *p_ <= '9') ++p_;
    const std::size_t n = static_cast<std::size_t>(p_ - chiffres);
    // Refuses a bare "-" and a leading zero such as "012".
    if (n == 0 || (n > 1 && *chiffres == '0')) return false;
    const bool fraction = p_ != fin_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E');
    // Eighteen digits always fit in a 64-bit integer (999999999999999999 is below
    // 9223372036854775807), so these are kept as written, except the text "-0".
    if (!fraction && n <= 18) return std::string_view(debut, static_cast<std::size_t>(p_ - debut)) != "-0";
    // Takes a broad run of number characters; the parse and rewrite below decide whether it is in
    // written form, e.g. "1.50" is written "1.5" and is refused.
    while (p_ != fin_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E' || *p_ == '+' ||
                          *p_ == '-'))
      ++p_;
    const std::string_view jeton(debut, static_cast<std::size_t>(p_ - debut));
    const Json v = Json::parse(jeton, nullptr, false);
    return !v.is_discarded() && texteJsonCompact(v) == jeton;
  }
};

std::string decoderChaine(std::string_view texte) {
  // The text is a quoted string as checked by `chaine`; without a backslash, dropping the two
  // quotes is enough.
  if (texte.find('\\') == std::string_view::npos) return std::string(texte.substr(1, texte.size() - 2));
  return Json::parse(texte).get<std::string>();
}

}  // namespace

void TableTexte::indexer() {
  parId.clear();
  parId.reserve(fiches.size());
  // `emplace` keeps the first index for an id seen twice, so `position` finds the first such
  // record; records without an id all share the empty id.
  for (std::size_t i = 0; i < fiches.size(); ++i) parId.emplace(fiches[i].id, i);
}

std::optional<std::size_t> TableTexte::position(const std::string& id) const {
  const auto it = parId.find(id);
  if (it == parId.end()) return std::nullopt;
  return it->second;
}

TableTexte* TablesWifi::trouver(std::string_view nom) {
  for (auto& table : tables)
    if (table.nom == nom) return &table;
  return nullptr;
}

const TableTexte* TablesWifi::trouver(std::string_view nom) const {
  for (const auto& table : tables)
    if (table.nom == nom) return &table;
  return nullptr;
}

// Creates the table when absent, or turns a non-list table into a list with its scalar text
// cleared; `modifiees` is called before each change.
TableTexte& TablesWifi::liste(const std::string& nom) {
  TableTexte* table = trouver(nom);
  if (table == nullptr) {
    modifiees();
    table = &tables.emplace_back();
    table->nom = nom;
    // The name as a JSON string, written before the colon when the tables are frozen.
    table->cle = texteJsonCompact(Json(nom));
  }
  if (!table->liste) {
    modifiees();
    table->liste = true;
    table->valeur.clear();
  }
  return *table;
}

void TablesWifi::remplacerOuAjouter(TableTexte& table, std::string id, std::string texte) {
  modifiees();
  // An existing id keeps its position and gets a new `propre` text; a frozen copy still holding
  // the old pointer keeps seeing the old text.
  if (const auto i = table.position(id)) {
    table.fiches[*i].propre = std::make_shared<const std::string>(std::move(texte));
    return;
  }
  // Appending needs no reindex, since only the new record's index is added.
  table.parId.emplace(id, table.fiches.size());
  table.fiches.push_back({{}, std::make_shared<const std::string>(std::move(texte)), std::move(id)});
}

// An unknown id changes nothing and does not mark the tables as modified; otherwise every record
// with that id is removed and the index is rebuilt, because positions shift.
void TablesWifi::retirerParId(TableTexte& table, const std::string& id) {
  if (!table.position(id)) return;
  modifiees();
  std::erase_if(table.fiches, [&](const FicheTexte& f) { return f.id == id; });
  table.indexer();
}

TablesFigees TablesWifi::figer() const {
  TablesFigees figees;
  // The guard keeps alive the received string that `texteIntact` and the scanned records point
  // into.
  if (texteGarde) figees.gardes.push_back(texteGarde);
  if (!texteIntact.empty()) {
    figees.intact = texteIntact;
    return figees;
  }
  figees.tables.reserve(tables.size());
  for (const auto& table : tables) {
    auto& figee = figees.tables.emplace_back();
    // A non-list table is stored whole as name, colon and value text; a list gets its brackets
    // only in `TablesFigees::texte`.
    figee.debut = table.cle + ":";
    figee.liste = table.liste;
    if (!table.liste) {
      figee.debut += table.valeur;
      continue;
    }
    figee.fiches.reserve(table.fiches.size());
    for (const auto& fiche : table.fiches) {
      figee.fiches.push_back(fiche.texte());
      if (fiche.propre) figees.gardes.push_back(fiche.propre);
    }
  }
  return figees;
}

std::string TablesFigees::texte() const {
  if (!intact.empty()) return std::string(intact);
  // Two for the braces; each table adds its start plus a comma and two brackets, and each record
  // its text plus a comma.
  std::size_t taille = 2;
  for (const auto& table : tables) {
    taille += table.debut.size() + 3;
    for (const auto fiche : table.fiches) taille += fiche.size() + 1;
  }
  std::string t;
  t.reserve(taille);
  t += '{';
  for (const auto& table : tables) {
    // A comma before each table except the first, i.e. once something follows the '{'.
    if (t.size() > 1) t += ',';
    t += table.debut;
    if (!table.liste) continue;
    t += '[';
    for (std::size_t i = 0; i < table.fiches.size(); ++i) {
      if (i > 0) t += ',';
      t += table.fiches[i];
    }
    t += ']';
  }
  t += '}';
  return t;
}

TablesWifi tablesDepuisJson(const Json& tables) {
  TablesWifi resultat;
  if (!tables.is_object()) return resultat;
  for (const auto& [nom, valeur] : tables.items()) {
    TableTexte& table = resultat.tables.emplace_back();
    table.nom = nom;
    table.cle = texteJsonCompact(Json(nom));
    table.liste = valeur.is_array();
    if (!table.liste) {
      table.valeur = texteJsonCompact(valeur);
      continue;
    }
    table.fiches.reserve(valeur.size());
    for (const auto& element : valeur) {
      // A record without a string "id" is kept with an empty id.
      const auto id = element.is_object() ? element.find("id") : element.end();
      table.fiches.push_back({{}, std::make_shared<const std::string>(texteJsonCompact(element)),
                              id != element.end() && id->is_string() ? id->get<std::string>() : ""});
    }
    table.indexer();
  }
  return resultat;
}

Json tablesEnJson(const TablesWifi& tables) { return Json::parse(tables.texte()); }

SnapshotPousse snapshotDepuisJson(Json snapshot, std::uint64_t octets) {
  SnapshotPousse resultat;
  resultat.octets = octets;
  if (!snapshot.is_object()) return resultat;
  if (const auto tables = snapshot.find("tables"); tables != snapshot.end()) {
    // A "tables" value that is not an object is dropped from `reste` and leaves `tables` empty.
    if (tables->is_object()) resultat.tables = tablesDepuisJson(*tables);
    snapshot.erase(tables);
  }
  resultat.reste = std::move(snapshot);
  return resultat;
}

std::optional<SnapshotPousse> balayerSnapshot(std::shared_ptr<const std::string> texte) {
  SnapshotPousse resultat;
  resultat.octets = texte->size();
  Balayage b(*texte);
  std::vector<std::string_view> clesVues;
  if (!b.lire('{')) return std::nullopt;
  if (!b.lire('}')) {
    do {
      const char* debutCle = b.position();
      if (!b.chaine() || !b.lire(':')) return std::nullopt;
      const std::string_view cle(debutCle, static_cast<std::size_t>(b.position() - 1 - debutCle));
      // A repeated top-level key is not a written form, so the scan gives up.
      for (const auto autre : clesVues)
        if (autre == cle) return std::nullopt;
      clesVues.push_back(cle);

      // Only an object value is split; its records become views into *texte, which `texteGarde`
      // keeps alive.
      if (cle == "\"tables\"" && b.devant('{')) {
        TablesWifi tables;
        const char* debutTables = b.position();
        b.lire('{');
        std::vector<std::string_view> noms;
        if (!b.lire('}')) {
          do {
            const char* debutNom = b.position();
            if (!b.chaine() || !b.lire(':')) return std::nullopt;
            const std::string_view nom(debutNom, static_cast<std::size_t>(b.position() - 1 - debutNom));
            for (const auto autre : noms)
              if (autre == nom) return std::nullopt;
            noms.push_back(nom);
            TableTexte& table = tables.tables.emplace_back();
            // `cle` keeps the name as written, quotes included; `nom` is its decoded text.
            table.cle = std::string(nom);
            table.nom = decoderChaine(nom);
            // A value that is not an array is kept as its raw text.
            if (!b.lire('[')) {
              const char* debut = b.position();
              if (!b.valeur()) return std::nullopt;
              table.liste = false;
              table.valeur.assign(debut, b.position());
              continue;
            }
            if (!b.lire(']')) {
              do {
                const char* debut = b.position();
                std::string_view id;
                if (!b.valeur(&id)) return std::nullopt;
                // The record's text is a slice of the received string with no `propre` copy; a
                // non-string id leaves `id` empty.
                table.fiches.push_back({std::string_view(debut, static_cast<std::size_t>(b.position() - debut)), {},
                                        id.empty() ? std::string() : decoderChaine(id)});
              } while (b.lire(','));
              if (!b.lire(']')) return std::nullopt;
            }
            table.indexer();
          } while (b.lire(','));
          if (!b.lire('}')) return std::nullopt;
        }
        // Spans the whole tables object, braces included, so an unmodified copy can be written
        // back as it came.
        tables.texteIntact = std::string_view(debutTables, static_cast<std::size_t>(b.position() - debutTables));
        tables.texteGarde = texte;
        resultat.tables = std::move(tables);
        continue;
      }

      const char* debut = b.position();
      if (!b.valeur()) return std::nullopt;
      // The value is still scanned so the rest of the text can be checked, matching
      // `snapshotDepuisJson`, which drops a non-object "tables".
      if (cle == "\"tables\"") continue;  // no object: the tables stay as they are
      Json valeur = Json::parse(std::string_view(debut, static_cast<std::size_t>(b.position() - debut)), nullptr, false);
      if (valeur.is_discarded()) return std::nullopt;
      resultat.reste[decoderChaine(cle)] = std::move(valeur);
    } while (b.lire(','));
    if (!b.lire('}')) return std::nullopt;
  }
  // Bytes after the closing brace make the scan fail.
  if (!b.fini()) return std::nullopt;
  return resultat;
}

SnapshotPousse lireSnapshotPousse(std::string texte) {
  auto garde = std::make_shared<const std::string>(std::move(texte));
  if (auto balaye = balayerSnapshot(garde)) return std::move(*balaye);
  // Text that is valid JSON but not in written form (white space, for instance) takes this path;
  // invalid JSON makes `Json::parse` throw.
  return snapshotDepuisJson(Json::parse(*garde), garde->size());
}

}  // namespace mirelo
