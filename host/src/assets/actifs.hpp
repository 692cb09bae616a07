// Embedded UI files: the compressed table, the lookup used by the LAN server and
// the custom-scheme serving used by the window.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirelo {

// One file of the built UI. `cle` carries a leading "/" ("/index.html");
// `donnees` is the compressed content (Brotli; zlib on Windows), owned by the program image.
struct Actif {
  std::string_view cle;
  const unsigned char* donnees;
  std::size_t taille;
};

using TableActifs = std::span<const Actif>;

// The table generated at build time from the built UI (see host/tools).
TableActifs tableActifsEmbarquee();

struct ReponseActif {
  std::string corps;        // decompressed bytes
  std::string typeContenu;  // from typeMime()
};

// Content type by the lower-cased end of the path.
std::string typeMime(std::string_view chemin);

// Decompresses one table value; nullopt when the data is not valid (Brotli, or zlib on Windows).
std::optional<std::string> decompresser(const Actif& actif);

// Exact key lookup, with the leading "/" included in `cle`.
const Actif* trouverActif(TableActifs table, std::string_view cle);

// Lookup used by the LAN server: strips leading "/", refuses "..", reads the
// table, then (only when `dossierDev` is given) the file under that folder.
std::optional<ReponseActif> chercherActif(TableActifs table, std::string_view chemin,
                                          const std::optional<std::filesystem::path>& dossierDev);

// The same without a copy: a file of the table is kept decompressed for the life of the
// program and `garde` points at it; a file read from `dossierDev` is in `corps`.
struct ActifGarde {
  const std::string* garde = nullptr;
  std::string corps;
  std::string typeContenu;
};
std::optional<ActifGarde> chercherActifGarde(TableActifs table, std::string_view chemin,
                                             const std::optional<std::filesystem::path>& dossierDev);

// Custom-scheme serving: path, path + ".html", path + "/index.html", then
// "index.html", so that every client-side route loads the application.
std::optional<ReponseActif> servirSchema(TableActifs table, std::string_view chemin);

// Folder of the built UI read as a fallback by development builds only.
std::optional<std::filesystem::path> dossierDeveloppement();

}  // namespace mirelo
