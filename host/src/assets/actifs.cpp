/*
 * Serves the embedded UI files. A lookup finds a compressed entry by its "/"-prefixed key,
 * decompresses it with zlib or Brotli depending on the build, and pairs it with a content type
 * taken from the lower-cased end of the path. chercherActifGarde returns a pointer into a
 * process-wide cache, so repeated requests share one decompressed copy, and it reads from the
 * development folder only when one is given; chercherActif copies that result. servirSchema tries
 * several keys and ends on index.html. The cache is the only shared state: it is guarded by a
 * mutex and only grows.
 */
#include "assets/actifs.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#ifdef MIRELO_ACTIFS_ZLIB
#include <zlib.h>
#else
#include <brotli/decode.h>
#endif

namespace mirelo {

namespace {

// Pairs a path ending with its content type; the type strings are literals, so they last as long
// as the program.
struct TypeParFin {
  std::string_view fin;
  const char* type;
};

// First match wins; ".html" is handled before this list.
constexpr TypeParFin typesParFin[] = {
    {".js", "application/javascript; charset=utf-8"},
    {".mjs", "application/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".json", "application/json; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".ico", "image/x-icon"},
};

// Lower-cases ASCII only: bytes outside A–Z, including UTF-8 bytes, pass through unchanged, so
// "/LOGO.PNG" becomes "/logo.png".
std::string minuscules(std::string_view texte) {
  std::string r(texte);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return r;
}

// The table key of a path without its leading "/".
std::string cleDeTable(std::string_view reste) {
  // For example "app.js" gives "/app.js", the form of Actif::cle; an empty remainder gives "/".
  std::string cle(1, '/');
  cle.append(reste);
  return cle;
}

// Each file of a table is decompressed once and kept for the life of the process (table data
// lives as long as the program): the LAN server answers the same files again and again, and
// decompressing the main script costs about a millisecond. Entries are never removed, so a
// reference stays valid after the lock is released.
const std::string* contenuGarde(const Actif& actif) {
  static std::mutex verrou;
  // Keyed by the address and size of the compressed bytes rather than by the path, so two entries
  // that share the same data share one decompressed copy.
  static std::map<std::pair<const unsigned char*, std::size_t>, std::unique_ptr<const std::string>> deja;
  const auto cle = std::make_pair(actif.donnees, actif.taille);
  const std::string* contenu = nullptr;
  {
    std::lock_guard garde(verrou);
    if (const auto it = deja.find(cle); it != deja.end()) contenu = it->second.get();
  }
  // Decompression runs outside the lock so other lookups are not held up. Two threads that miss
  // the same entry may both decompress it, but try_emplace keeps the first copy stored and both
  // threads get that pointer.
  if (!contenu) {
    auto corps = decompresser(actif);
    // A failed decompression is not cached, so each later request tries again and gets nullptr.
    if (!corps) return nullptr;
    std::lock_guard garde(verrou);
    contenu = deja.try_emplace(cle, std::make_unique<const std::string>(std::move(*corps))).first->second.get();
  }
  return contenu;
}

std::optional<std::string> contenuDecompresse(const Actif& actif) {
  const std::string* contenu = contenuGarde(actif);
  if (!contenu) return std::nullopt;
  // Copies the cached text, so the caller owns its bytes.
  return *contenu;
}

std::optional<ReponseActif> depuisTable(TableActifs table, std::string_view cle) {
  const Actif* actif = trouverActif(table, cle);
  if (!actif) return std::nullopt;
  auto corps = contenuDecompresse(*actif);
  if (!corps) return std::nullopt;
  return ReponseActif{std::move(*corps), typeMime(cle)};
}

std::optional<std::string> lireFichier(const std::filesystem::path& chemin) {
  std::error_code ec;
  // The error_code overload turns a missing path, a folder or a permission error into nullopt
  // instead of an exception.
  if (!std::filesystem::is_regular_file(chemin, ec)) return std::nullopt;
  std::ifstream f(chemin, std::ios::binary);
  if (!f) return std::nullopt;
  std::string contenu(std::istreambuf_iterator<char>(f), {});
  if (f.bad()) return std::nullopt;
  return contenu;
}

}  // namespace

std::string typeMime(std::string_view chemin) {
  const std::string bas = minuscules(chemin);
  // A path shorter than three characters cannot end with any listed ending (the shortest, ".js",
  // has three), so it goes straight to the default.
  if (bas.size() < 3) return "application/octet-stream";
  // Checked before the list. Example: "/Index.HTML" is lower-cased and gets the HTML type.
  if (bas.size() > 4 && bas.ends_with(".html")) return "text/html; charset=utf-8";
  for (const auto& [fin, type] : typesParFin)
    if (bas.ends_with(fin)) return type;
  return "application/octet-stream";
}

#ifdef MIRELO_ACTIFS_ZLIB
// Builds without a Brotli decoder (Windows) embed the table in zlib's format.
std::optional<std::string> decompresser(const Actif& actif) {
  z_stream flux{};
  if (inflateInit(&flux) != Z_OK) return std::nullopt;
  // The buffer starts at four times the compressed size, with a floor of 4096 (10,000 compressed
  // bytes give 40,000), and doubles each time it is full.
  std::string sortie(std::max<std::size_t>(actif.taille * 4, 4096), '\0');
  flux.next_in = const_cast<Bytef*>(actif.donnees);
  flux.avail_in = static_cast<uInt>(actif.taille);
  int resultat = Z_OK;
  while (resultat == Z_OK) {
    if (flux.total_out == sortie.size()) sortie.resize(sortie.size() * 2);
    // Recomputed each round from total_out, because resize may move the buffer.
    flux.next_out = reinterpret_cast<Bytef*>(sortie.data()) + flux.total_out;
    flux.avail_out = static_cast<uInt>(sortie.size() - flux.total_out);
    // Z_BUF_ERROR with room left: the stream is truncated, there is no more input.
    resultat = inflate(&flux, Z_NO_FLUSH);
  }
  // Trims to the bytes produced, on failure as well, before the result is checked.
  sortie.resize(flux.total_out);
  inflateEnd(&flux);
  // Any end other than Z_STREAM_END, such as corrupt data, a truncated stream or a memory error,
  // gives nullopt.
  if (resultat != Z_STREAM_END) return std::nullopt;
  return sortie;
}
#else
std::optional<std::string> decompresser(const Actif& actif) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> etat(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!etat) return std::nullopt;

  std::string sortie;
  std::size_t produit = 0;
  sortie.resize(std::max<std::size_t>(actif.taille * 4, 4096));
  const uint8_t* entree = actif.donnees;
  std::size_t resteEntree = actif.taille;
  for (;;) {
    if (produit == sortie.size()) sortie.resize(sortie.size() * 2);
    auto* suivant = reinterpret_cast<uint8_t*>(sortie.data()) + produit;
    std::size_t resteSortie = sortie.size() - produit;
    const auto resultat =
        BrotliDecoderDecompressStream(etat.get(), &resteEntree, &entree, &resteSortie, &suivant, nullptr);
    // Derived from the space left: with a buffer of 4096 and 96 bytes unused, 4000 bytes have been
    // produced.
    produit = sortie.size() - resteSortie;
    if (resultat == BROTLI_DECODER_RESULT_SUCCESS) break;
    // Needing more input means the stream is truncated: there is no more.
    if (resultat != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
  sortie.resize(produit);
  return sortie;
}
#endif

const Actif* trouverActif(TableActifs table, std::string_view cle) {
  // Linear scan; the first entry whose key is exactly equal wins. The comparison is
  // case-sensitive, unlike typeMime.
  auto it = std::find_if(table.begin(), table.end(), [&](const Actif& a) { return a.cle == cle; });
  return it == table.end() ? nullptr : &*it;
}

std::optional<ReponseActif> chercherActif(TableActifs table, std::string_view chemin,
                                          const std::optional<std::filesystem::path>& dossierDev) {
  auto trouve = chercherActifGarde(table, chemin, dossierDev);
  if (!trouve) return std::nullopt;
  // A cached file is copied into corps so the answer owns it; a file read from disk is moved.
  if (trouve->garde) trouve->corps = *trouve->garde;
  return ReponseActif{std::move(trouve->corps), std::move(trouve->typeContenu)};
}

std::optional<ActifGarde> chercherActifGarde(TableActifs table, std::string_view chemin,
                                             const std::optional<std::filesystem::path>& dossierDev) {
  // Every leading "/" is stripped, so "//a.js" and "/a.js" both reach "a.js". An empty or
  // all-slash path leaves an empty remainder, looked up as key "/".
  const std::size_t debut = chemin.find_first_not_of('/');
  const std::string_view reste = debut == std::string_view::npos ? std::string_view{} : chemin.substr(debut);
  // Any ".." substring is refused, "a..b.js" included, before either the table or the folder is
  // tried.
  if (reste.find("..") != std::string_view::npos) return std::nullopt;

  // The table comes first, so an embedded file hides a file with the same path in the development
  // folder.
  if (const Actif* actif = trouverActif(table, cleDeTable(reste))) {
    const std::string* garde = contenuGarde(*actif);
    // An embedded file that fails to decompress answers nothing; the folder is not tried instead.
    if (!garde) return std::nullopt;
    return ActifGarde{garde, {}, typeMime(reste)};
  }
  if (!dossierDev) return std::nullopt;
  // A rooted remainder (a drive letter on Windows) would replace the folder.
  const std::filesystem::path relatif(reste);
  if (relatif.has_root_name() || relatif.has_root_directory()) return std::nullopt;
  auto corps = lireFichier(*dossierDev / relatif);
  if (!corps) return std::nullopt;
  return ActifGarde{nullptr, std::move(*corps), typeMime(reste)};
}

std::optional<ReponseActif> servirSchema(TableActifs table, std::string_view chemin) {
  // Query and fragment are cut first: "/reglages?x=1" becomes "/reglages".
  chemin = chemin.substr(0, chemin.find_first_of("?#"));
  const std::size_t debut = chemin.find_first_not_of('/');
  if (debut == std::string_view::npos) return depuisTable(table, "/index.html");
  // Leading and trailing slashes are trimmed: "/a/b/" becomes "a/b".
  chemin = chemin.substr(debut, chemin.find_last_not_of('/') + 1 - debut);

  const std::string cle = cleDeTable(chemin);
  // For "a/b" the keys tried are "/a/b", "/a/b.html" and "/a/b/index.html".
  for (const std::string& essai : {cle, cle + ".html", cle + "/index.html"})
    if (auto reponse = depuisTable(table, essai)) return reponse;
  // An unknown route falls back to index.html; the result is nullopt only if that key is missing
  // or fails to decompress.
  return depuisTable(table, "/index.html");
}

std::optional<std::filesystem::path> dossierDeveloppement() {
#ifdef MIRELO_DOSSIER_DEV
  // The path is relative, so it is resolved against the process's current directory each time a
  // file is read.
  return std::filesystem::path("../dist");
#else
  return std::nullopt;
#endif
}

}  // namespace mirelo
