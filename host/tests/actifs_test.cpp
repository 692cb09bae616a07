// Asset table: MIME types, lookup for the LAN server, custom-scheme fallbacks.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <zlib.h>
#else
#include <brotli/encode.h>
#endif

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "assets/actifs.hpp"
#include "assets/politique_securite.hpp"
#include "reglages.hpp"

namespace mirelo {
namespace {

namespace fs = std::filesystem;

// In the table's format: Brotli, or zlib's on Windows.
std::string compresser(const std::string& brut) {
#ifdef _WIN32
  // compressBound gives the worst-case output size. compress2 then overwrites taille with the real
  // size at level 6, and the resize below trims the buffer to it.
  uLongf taille = compressBound(static_cast<uLong>(brut.size()));
  std::string sortie(taille, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(sortie.data()), &taille, reinterpret_cast<const Bytef*>(brut.data()),
                      static_cast<uLong>(brut.size()), 6),
            Z_OK);
  sortie.resize(taille);
  return sortie;
#else
  // The buffer is the encoder's worst case plus slack. taille goes in as the room available and
  // comes back as the bytes written at quality 5.
  std::string sortie(BrotliEncoderMaxCompressedSize(brut.size()) + 16, '\0');
  std::size_t taille = sortie.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, brut.size(),
                                    reinterpret_cast<const uint8_t*>(brut.data()), &taille,
                                    reinterpret_cast<uint8_t*>(sortie.data())));
  sortie.resize(taille);
  return sortie;
#endif
}

// A small table built like the generated one: keys with "/", Brotli values.
class TableTest {
 public:
  explicit TableTest(std::vector<std::pair<std::string, std::string>> fichiers) {
    for (auto& [cle, contenu] : fichiers) {
      cles_.push_back(cle);
      valeurs_.push_back(compresser(contenu));
      // Each row refers to the key and the compressed bytes just stored. A deque keeps its
      // elements in place on push_back where a vector could move them, which keeps those
      // references valid.
      lignes_.push_back({cles_.back(), reinterpret_cast<const unsigned char*>(valeurs_.back().data()),
                         valeurs_.back().size()});
    }
  }
  // The rows point into this object's strings, so a table taken from it is usable only while the
  // object lives. petiteTable's static instance lasts for the whole test run.
  TableActifs table() const { return lignes_; }

 private:
  std::deque<std::string> cles_, valeurs_;  // stable addresses for the rows
  std::vector<Actif> lignes_;
};

std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// "/assets/a..b.js" is present in the table so that ChercherActif can show a key holding ".." is
// refused even though it exists.
const TableTest& petiteTable() {
  static const TableTest t({
      {"/index.html", "<!doctype html><title>accueil</title>"},
      {"/assets/app.js", "console.log(1)"},
      {"/assets/a..b.js", "jamais servi"},
      {"/aide.html", "page aide"},
      {"/guide/index.html", "index du guide"},
      {"/icones/menu.svg", "<svg/>"},
  });
  return t;
}

// Types are chosen by the path's ending, compared without regard to case. ".htm" is not in the
// list. A bare "js" or "html" has no dot before the ending and falls back to octet-stream, while
// ".js" alone matches.
TEST(TypeMime, TableDesFinsSansCasse) {
  const std::pair<const char*, const char*> cas[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/A/PAGE.HTML", "text/html; charset=utf-8"},
      {"/assets/app.js", "application/javascript; charset=utf-8"},
      {"/assets/APP.JS", "application/javascript; charset=utf-8"},
      {"x.mjs", "application/javascript; charset=utf-8"},
      {"s.css", "text/css; charset=utf-8"},
      {"i.svg", "image/svg+xml"},
      {"l.png", "image/png"},
      {"p.jpg", "image/jpeg"},
      {"p.jpeg", "image/jpeg"},
      {"d.json", "application/json; charset=utf-8"},
      {"f.woff2", "font/woff2"},
      {"favicon.ico", "image/x-icon"},
      {"page.htm", "application/octet-stream"},
      {"archive.zip", "application/octet-stream"},
      {"sans-extension", "application/octet-stream"},
      {"js", "application/octet-stream"},  // shorter than 3 bytes
      {".js", "application/javascript; charset=utf-8"},
      {"html", "application/octet-stream"},
      {".html", "text/html; charset=utf-8"},
      {"", "application/octet-stream"},
  };
  for (const auto& [chemin, type] : cas) EXPECT_EQ(typeMime(chemin), type) << chemin;
}

// Half of a valid stream must be refused rather than returned in part. A null pointer with length
// 0 counts as damaged too.
TEST(Decompresser, RefuseDesDonneesAbimees) {
  const std::string valide = compresser(std::string(100000, 'z'));
  const std::string tronque = valide.substr(0, valide.size() / 2);
  const std::string bruit = "ceci n'est pas du brotli";
  const auto octets = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };

  EXPECT_EQ(decompresser({"/v", octets(valide), valide.size()}), std::string(100000, 'z'));
  EXPECT_EQ(decompresser({"/t", octets(tronque), tronque.size()}), std::nullopt);
  EXPECT_EQ(decompresser({"/b", octets(bruit), bruit.size()}), std::nullopt);
  EXPECT_EQ(decompresser({"/vide", nullptr, 0}), std::nullopt);
}

TEST(ChercherActif, TableEtCheminsRefuses) {
  const TableActifs table = petiteTable().table();
  // Any number of leading slashes, including none, finds the same row.
  for (const char* chemin : {"assets/app.js", "/assets/app.js", "///assets/app.js"}) {
    const auto r = chercherActif(table, chemin, std::nullopt);
    ASSERT_TRUE(r) << chemin;
    EXPECT_EQ(r->corps, "console.log(1)");
    EXPECT_EQ(r->typeContenu, "application/javascript; charset=utf-8");
  }
  // Paths holding "..", unknown paths, "/" and "" all fail. Unlike servirSchema, chercherActif has
  // no fallback to index.html.
  for (const char* chemin : {"/assets/a..b.js", "/assets/../index.html", "/..", "/absent.js", "/", ""})
    EXPECT_FALSE(chercherActif(table, chemin, std::nullopt)) << chemin;
}

class DossierTemporaire : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random suffix keeps runs apart. TearDown removes the whole folder, including secret.txt,
    // which sits outside "dist".
    dossier_ = fs::temp_directory_path() / ("mirelo-actifs-" + std::to_string(std::random_device{}()));
    fs::create_directories(dossier_ / "dist" / "assets");
    std::ofstream(dossier_ / "dist" / "assets" / "DEV.JS") << "dev()";
    std::ofstream(dossier_ / "secret.txt") << "hors du dossier";
  }
  void TearDown() override { fs::remove_all(dossier_); }
  fs::path dossier_;
};

TEST_F(DossierTemporaire, LeDossierDeDeveloppementSertSeulementQuandIlEstDonne) {
  const TableActifs table = petiteTable().table();
  const auto dev = dossier_ / "dist";

  const auto r = chercherActif(table, "/assets/DEV.JS", dev);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->corps, "dev()");
  EXPECT_EQ(r->typeContenu, "application/javascript; charset=utf-8");

  // The same path exists in both the table and the folder, and the table's copy is served.
  EXPECT_EQ(chercherActif(table, "/assets/app.js", dev)->corps, "console.log(1)");  // the table comes first
  EXPECT_FALSE(chercherActif(table, "/assets/DEV.JS", std::nullopt));
  EXPECT_FALSE(chercherActif(table, "/../secret.txt", dev));
  // "/assets" exists in the development folder as a directory and must not be served as a file.
  EXPECT_FALSE(chercherActif(table, "/assets", dev));  // a folder is not a file
  EXPECT_FALSE(chercherActif(table, "/absent.css", dev));
}

// The rows show the order of fallbacks: the exact key, then the path plus ".html", then plus
// "/index.html", then "/index.html" for any other path. Query and fragment are dropped first. An
// empty table serves nothing, not even "/".
TEST(ServirSchema, ChaineDeRepli) {
  const TableActifs table = petiteTable().table();
  const std::pair<const char*, const char*> cas[] = {
      {"/assets/app.js", "console.log(1)"},
      {"/aide", "page aide"},                          // + ".html"
      {"aide", "page aide"},
      {"/guide", "index du guide"},                    // + "/index.html"
      {"/guide/", "index du guide"},
      {"/rejoindre-equipe", "<!doctype html><title>accueil</title>"},  // client-side route
      {"/rejoindre-equipe?invite=123456", "<!doctype html><title>accueil</title>"},
      {"/aide?x=1#haut", "page aide"},
      {"/", "<!doctype html><title>accueil</title>"},
      {"", "<!doctype html><title>accueil</title>"},
  };
  for (const auto& [chemin, corps] : cas) {
    const auto r = servirSchema(table, chemin);
    ASSERT_TRUE(r) << chemin;
    EXPECT_EQ(r->corps, corps) << chemin;
  }
  EXPECT_EQ(servirSchema(table, "/aide")->typeContenu, "text/html; charset=utf-8");
  EXPECT_EQ(servirSchema(table, "/icones/menu.svg")->typeContenu, "image/svg+xml");
  EXPECT_FALSE(servirSchema(TableActifs{}, "/"));
}

// Release builds (NDEBUG) have no development folder. Other builds use "../dist", relative to the
// working directory.
TEST(DossierDeveloppement, SeulementDansLesConstructionsDeDeveloppement) {
#ifdef NDEBUG
  EXPECT_EQ(dossierDeveloppement(), std::nullopt);
#else
  EXPECT_EQ(dossierDeveloppement(), fs::path("../dist"));
#endif
}

// The table generated from the built UI.
TEST(TableEmbarquee, ContientLeDocumentConstruitDansLOrdre) {
  // The first two keys are fixed: index first, favicon second.
  const TableActifs table = tableActifsEmbarquee();
  ASSERT_GE(table.size(), 2u);
  EXPECT_EQ(table[0].cle, "/index.html");
  EXPECT_EQ(table[1].cle, "/favicon.svg");

  const auto index = servirSchema(table, "/");
  ASSERT_TRUE(index);
  // MIRELO_DIST names the built UI folder, so the served index must match the file byte for byte.
  EXPECT_EQ(index->corps, lire(fs::path(MIRELO_DIST) / "index.html"));
  // The page's own policy must stay the one the host knows.
  EXPECT_NE(index->corps.find(politiqueSecuriteDocument), std::string::npos);

  bool scriptTrouve = false;
  for (const Actif& a : table) {
    ASSERT_TRUE(a.cle.starts_with("/")) << a.cle;
    const auto corps = decompresser(a);
    ASSERT_TRUE(corps) << a.cle;
    // Each key without its leading "/" is a path under the built folder, and its decompressed
    // bytes must match that file.
    EXPECT_EQ(*corps, lire(fs::path(MIRELO_DIST) / a.cle.substr(1))) << a.cle;
    scriptTrouve |= a.cle.starts_with("/assets/") && a.cle.ends_with(".js");
  }
  EXPECT_TRUE(scriptTrouve);
}

TEST(PolitiqueSecurite, AutoriseLeSiteDuFabricant) {
  // The prefix ends with "/". Dropping it gives the bare origin, and the spaces around it in the
  // search require a whole source token in each policy.
  std::string origine = reglages::prefixeSiteFabricant;
  origine.pop_back();  // the trailing "/"
  for (const std::string politique : {politiqueSecuriteFenetre, politiqueSecuriteDocument})
    EXPECT_NE(politique.find(" " + origine + " "), std::string::npos) << politique;
}

}  // namespace
}  // namespace mirelo
