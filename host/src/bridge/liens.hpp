// Opening an external link in the system's default handler, for the allowed
// prefixes only.
#pragma once

#include <string>
#include <string_view>

#include "bridge/commandes.hpp"

namespace mirelo {

inline constexpr const char* texteRefusLien =
    "Seule l'ouverture volontaire de WhatsApp ou du site MIRELO est autorisée.";

// True when the link begins exactly (letter case included) with an allowed prefix
// and holds only characters a URI may carry (RFC 3986, "%" followed by two hex
// digits): no space, quote, control or raw non-ASCII byte.
bool lienAutorise(std::string_view url);

// Null on success, the refusal text, or "Ouverture externe impossible : ...".
ResultatCommande ouvrirUrlExterne(const std::string& url);

}  // namespace mirelo
