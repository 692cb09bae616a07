// The browser window's local server without sockets: who may reach the host's
// commands, and the answer to each request (the embedded UI, or a command's result).
//
// The page is served on http://127.0.0.1:<port>. Its commands go to POST /__hote/invoke
// with {"cmd": …, "args": {…}} and get {"ok": true, "valeur": …} or {"ok": false,
// "erreur": "…"}, as in the window. Any program of this computer, and any page the
// browser shows, can reach that address: a command runs only for a request that names
// this server in Host, comes from its own origin and carries this start's secret.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/actifs.hpp"
#include "bridge/commandes.hpp"
#include "lan/http.hpp"

namespace mirelo::navigateur {

// Fixed, so that the page's origin, which owns its data in the browser's profile, never changes.
inline constexpr std::uint16_t PORT_NAVIGATEUR = 47810;

inline constexpr std::string_view cheminInvoke = "/__hote/invoke";
// The bridge script, loaded by index.html before the application (the page's policy
// refuses inline scripts). It holds no secret.
inline constexpr std::string_view cheminScriptPont = "/__pont.js";
// A backup of 10,000 records is about 65 MB once in Base64.
inline constexpr std::uint64_t tailleMaxCorpsCommande = 128 * 1024 * 1024;

struct ServeurPage {
  TableActifs actifs;
  std::uint16_t port = PORT_NAVIGATEUR;
  std::string secret;  // made at each start; handed to the page in the start address's fragment
  std::function<ResultatCommande(const std::string& nom, const nlohmann::json& args)> invoquer;
};

// The address the browser opens: the secret travels in the fragment, which the browser
// never sends to a server; the page reads it and takes it out of its address.
std::string adresseDepart(const ServeurPage& serveur);

// True for a request under /__hote/ that may reach the commands: Host is exactly
// 127.0.0.1:port, Origin is exactly this server's, the bearer token is the secret.
bool accesPontAutorise(const RequeteHttp& requete, const ServeurPage& serveur);

// 403 for a bridge request that is not allowed; the command's result for an allowed one;
// the UI's files (index.html with the bridge script) for GET and HEAD elsewhere.
ReponseHttp repondrePage(const RequeteHttp& requete, const ServeurPage& serveur);

// The answer's bytes, with the page's security headers.
std::string octetsReponsePage(const ReponseHttp& reponse, bool avecCorps);

// The largest body taken for a path: commands carry files, nothing else has a body.
std::uint64_t limiteCorpsPage(std::string_view chemin);

}  // namespace mirelo::navigateur
