// Request -> answer logic of the test host, apart from its sockets: the embedded
// UI with the window's fallback chain, and the command table at POST /__hote/invoke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/commandes.hpp"

namespace mirelo::hote {

inline constexpr std::size_t tailleMaxEntete = 64 * 1024;
// A backup of 10,000 records is about 65 MB once in Base64 (one line per byte in the file).
inline constexpr std::size_t tailleMaxCorps = 128 * 1024 * 1024;
inline constexpr std::string_view cheminInvoke = "/__hote/invoke";
inline constexpr std::string_view cheminScriptPont = "/__hote/pont.js";
// GET: {"ok": true, "valeur": the text of the last notification asked for, or null}.
inline constexpr std::string_view cheminDerniereNotification = "/__hote/derniere-notification";

struct EnteteRequete {
  std::string methode;
  std::string cible;  // origin-form target, query included
  std::size_t longueurCorps = 0;
  std::string typeContenu;
  bool transfertFragmente = false;  // a Transfer-Encoding header: not supported
  std::string hote;                 // the Host header, "" when none
};

// Parses the request line and the headers; `octets` ends with the blank line.
// nullopt when the head is malformed.
std::optional<EnteteRequete> lireEntete(std::string_view octets);

struct Reponse {
  int statut = 200;
  std::vector<std::pair<std::string, std::string>> entetes;
  std::string corps;
};

// What the host shares between connections.
struct Hote {
  // Notifications are recorded, not shown: there is no desktop here.
  Hote() {
    ctx.notifier = [this](const std::string& texte) -> std::optional<std::string> {
      derniereNotification = texte;
      return std::nullopt;
    };
  }
  Hote(const Hote&) = delete;
  Hote& operator=(const Hote&) = delete;

  ContexteCommandes ctx;
  std::mutex verrouCommandes;  // commands run one at a time, as on the window's main thread
  std::uint16_t port = 0;      // the listening port, the only one a Host header may name
  std::optional<std::string> derniereNotification;  // under verrouCommandes
};

// Only 127.0.0.1:port and localhost:port: a page of another name pointed at the
// loopback address (DNS rebinding) must not run the host's commands.
bool hoteLocal(std::string_view hote, std::uint16_t port);

// The answer (421 for another host) to a request whose head announced no more than `tailleMaxCorps`.
Reponse repondre(Hote& hote, const EnteteRequete& entete, std::string_view corps);

// An answer carrying `{"ok": false, "erreur": texte}`.
Reponse reponseErreur(int statut, std::string_view texte);

// Gives the page the bridge object of the window, right after <head>: a script
// element loading `cheminScriptPont` (the page's policy refuses inline scripts).
std::string injecterPont(std::string html);

// Status line, headers (with Content-Length and Connection: close) and body,
// the body left out for HEAD.
std::string serialiser(const Reponse& reponse, bool avecCorps);

}  // namespace mirelo::hote
