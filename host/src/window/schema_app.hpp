// The custom scheme the page is served under. The web view ties IndexedDB and
// local storage to scheme + host: changing either loses every user's data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

inline constexpr std::string_view schemaApp = "mirelo";
inline constexpr std::string_view origineApp = "mirelo://app";

// "mirelo://app/" + the asset path, e.g. "mirelo://app/index.html".
std::string adresseApp(std::string_view chemin);

// Asset path asked by a request to the scheme ("/assets/x.js"): percent-decoded,
// without query or fragment. nullopt for another host than the application's.
std::optional<std::string> cheminDemande(std::string_view uri);

// Whether the page may go to `uri`: the application itself, or the empty and
// blob documents it creates for its own frames. Anything else is refused;
// external links go through the link command.
bool navigationAutorisee(std::string_view uri);

}  // namespace mirelo
