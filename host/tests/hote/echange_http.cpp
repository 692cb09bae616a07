/*
 * Turns a parsed request head and its body into an answer for the test host, then writes that
 * answer back out as HTTP bytes. lireEntete pulls out the method, the target and the few headers
 * the host acts on. repondre first refuses any Host other than the loopback names of the listening
 * port. It then sends the command path to invoquerCommande, answers the notification path and
 * bridge script directly, and serves embedded assets for every other path, with the bridge
 * injected into HTML. Commands and the notification read share hote.verrouCommandes, so connection
 * threads never overlap on them.
 */
#include "echange_http.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "assets/actifs.hpp"
#include "assets/politique_securite.hpp"

namespace mirelo::hote {

namespace {

// The same object the window gives the page: invoke() resolves with the
// command's value or rejects with an Error carrying its French text.
constexpr std::string_view scriptPont =
    "window.__MIRELO__={core:{invoke:function(cmd,args){"
    "return fetch('/__hote/invoke',{method:'POST',headers:{'Content-Type':'application/json'},"
    "body:JSON.stringify({cmd:cmd,args:args===undefined?{}:args})})"
    ".then(function(r){return r.json();})"
    ".then(function(r){if(r.ok)return r.valeur;throw new Error(r.erreur);});}}};";

// Lowercases byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values. It is used for header names, Host and content-type comparisons.
std::string minuscules(std::string_view texte) {
  std::string resultat(texte);
  std::transform(resultat.begin(), resultat.end(), resultat.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return resultat;
}

// Trims only spaces and tabs at both ends, so "  42 " becomes "42".
std::string_view sansEspaces(std::string_view texte) {
  while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t')) texte.remove_prefix(1);
  while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t')) texte.remove_suffix(1);
  return texte;
}

// Output is compact (indent -1), and non-ASCII text stays raw UTF-8 because ensure_ascii is false.
std::string jsonTexte(const nlohmann::ordered_json& valeur) {
  // Replace rather than throw on invalid UTF-8 (a system path could hold some).
  return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reponse reponseJson(int statut, const nlohmann::ordered_json& valeur) {
  return {statut, {{"Content-Type", "application/json; charset=utf-8"}}, jsonTexte(valeur)};
}

// Every 405 lists the accepted methods in an Allow header.
Reponse methodeRefusee(std::string autorisees) {
  Reponse reponse = reponseErreur(405, "Méthode non autorisée");
  reponse.entetes.emplace_back("Allow", std::move(autorisees));
  return reponse;
}

// All checks happen before the lock, in this order: content type, JSON object, string cmd, then
// object args.
Reponse invoquerCommande(Hote& hote, const EnteteRequete& entete, std::string_view corps) {
  // A cross-site form cannot send this type without a preflight, which is never granted.
  if (!minuscules(entete.typeContenu).starts_with("application/json"))
    return reponseErreur(415, "Type de contenu attendu : application/json");
  // With allow_exceptions false, bad JSON gives a discarded value instead of throwing.
  const auto requete = nlohmann::json::parse(corps, nullptr, false);
  if (requete.is_discarded() || !requete.is_object()) return reponseErreur(400, "Corps JSON invalide");
  const auto cmd = requete.find("cmd");
  if (cmd == requete.end() || !cmd->is_string()) return reponseErreur(400, "Champ « cmd » manquant");
  const auto args = requete.find("args");
  // A missing args becomes {}, the same default the bridge script sends. An args of [1] gives 400.
  const nlohmann::json arguments = args == requete.end() ? nlohmann::json::object() : *args;
  if (!arguments.is_object()) return reponseErreur(400, "Champ « args » : objet attendu");

  ResultatCommande resultat;
  {
    // Only the command runs under the lock; building the JSON answer afterwards does not hold it.
    std::lock_guard verrou(hote.verrouCommandes);
    resultat = invoquer(cmd->get<std::string>(), arguments, hote.ctx);
  }
  // A failed command still answers 200 with ok false, so the bridge script rejects with the
  // command's own text rather than a transport error.
  if (!resultat.ok) return reponseErreur(200, resultat.erreur);
  nlohmann::ordered_json reponse;
  reponse["ok"] = true;
  reponse["valeur"] = resultat.valeur;
  return reponseJson(200, reponse);
}

// These are the reason phrases for the codes this host emits. Any other status, such as the 500
// for a caught exception, reads "Internal Server Error".
std::string_view raison(int statut) {
  switch (statut) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
  }
}

}  // namespace

std::optional<EnteteRequete> lireEntete(std::string_view octets) {
  EnteteRequete entete;
  auto finLigne = octets.find("\r\n");
  if (finLigne == std::string_view::npos) return std::nullopt;
  const std::string_view ligne = octets.substr(0, finLigne);
  // The method runs up to the first space and the version starts after the last one. A line with
  // one space, such as "GET /", has espace1 == espace2 and is refused.
  const auto espace1 = ligne.find(' ');
  const auto espace2 = ligne.rfind(' ');
  if (espace1 == std::string_view::npos || espace1 == espace2 || !ligne.substr(espace2 + 1).starts_with("HTTP/"))
    return std::nullopt;
  entete.methode = ligne.substr(0, espace1);
  entete.cible = ligne.substr(espace1 + 1, espace2 - espace1 - 1);
  if (!entete.cible.starts_with('/')) return std::nullopt;

  octets.remove_prefix(finLigne + 2);
  // The loop stops at the empty line (finLigne 0) or when no CRLF remains. Unknown headers are
  // skipped, a repeated header overwrites the earlier one, and a line without a colon rejects the
  // whole head.
  while ((finLigne = octets.find("\r\n")) != std::string_view::npos && finLigne > 0) {
    const std::string_view champ = octets.substr(0, finLigne);
    octets.remove_prefix(finLigne + 2);
    const auto deuxPoints = champ.find(':');
    if (deuxPoints == std::string_view::npos) return std::nullopt;
    const std::string nom = minuscules(champ.substr(0, deuxPoints));
    const std::string_view valeur = sansEspaces(champ.substr(deuxPoints + 1));
    if (nom == "content-length") {
      // from_chars into size_t accepts digits only and must consume the whole value. "-1", "12abc"
      // and an empty value fail, and so does a number too large for size_t.
      const auto [fin, erreur] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), entete.longueurCorps);
      if (erreur != std::errc{} || fin != valeur.data() + valeur.size()) return std::nullopt;
    } else if (nom == "content-type") {
      entete.typeContenu = valeur;
    } else if (nom == "transfer-encoding") {
      // Only the header's presence is recorded; the connection code answers 411 whatever its
      // value.
      entete.transfertFragmente = true;
    } else if (nom == "host") {
      entete.hote = valeur;
    }
  }
  return entete;
}

Reponse reponseErreur(int statut, std::string_view texte) {
  nlohmann::ordered_json corps;
  corps["ok"] = false;
  corps["erreur"] = texte;
  return reponseJson(statut, corps);
}

bool hoteLocal(std::string_view hote, std::uint16_t port) {
  const std::string suffixe = ":" + std::to_string(port);
  const std::string nom = minuscules(hote);
  return nom == "127.0.0.1" + suffixe || nom == "localhost" + suffixe;
}

Reponse repondre(Hote& hote, const EnteteRequete& entete, std::string_view corps) {
  // Host is checked before routing, so a foreign name gets 421 on the command path and on assets
  // alike.
  if (!hoteLocal(entete.hote, hote.port)) return reponseErreur(421, "Hôte non reconnu.");
  const std::string_view cible = entete.cible;
  // The query and fragment are cut before matching, so "/__hote/invoke?x=1" still reaches the
  // command.
  const std::string_view chemin = cible.substr(0, cible.find_first_of("?#"));
  if (chemin == cheminInvoke) {
    if (entete.methode != "POST") return methodeRefusee("POST");
    return invoquerCommande(hote, entete, corps);
  }
  // Every other path takes GET and HEAD only; serialiser drops the body for HEAD.
  if (entete.methode != "GET" && entete.methode != "HEAD") return methodeRefusee("GET, HEAD");

  if (chemin == cheminDerniereNotification) {
    nlohmann::ordered_json reponse;
    reponse["ok"] = true;
    // The lock is held while reading derniereNotification, because the notifier callback writes it
    // while a command runs.
    std::lock_guard verrou(hote.verrouCommandes);
    reponse["valeur"] = hote.derniereNotification ? nlohmann::json(*hote.derniereNotification) : nlohmann::json(nullptr);
    return reponseJson(200, reponse);
  }
  if (chemin == cheminScriptPont)
    return {200, {{"Content-Type", "application/javascript; charset=utf-8"}}, std::string(scriptPont)};

  auto actif = servirSchema(hote.ctx.actifs, chemin);
  if (!actif) return {404, {{"Content-Type", "text/plain; charset=utf-8"}}, "Introuvable"};
  // Only HTML gets the script tag, but every asset answer carries the window's security policy.
  if (actif->typeContenu.starts_with("text/html")) actif->corps = injecterPont(std::move(actif->corps));
  return {200,
          {{"Content-Type", actif->typeContenu}, {"Content-Security-Policy", politiqueSecuriteFenetre}},
          std::move(actif->corps)};
}

// Searches a lowercased copy, which has the same offsets as the original. The first "<head"
// followed by ">" or white space wins, which skips "<header>". For '<HEAD lang="fr">' the script
// goes after that tag's ">". With no such tag, or no closing ">", it goes at offset 0.
std::string injecterPont(std::string html) {
  const std::string bas = minuscules(html);
  std::size_t position = 0;  // no <head>: the script goes first
  for (auto debut = bas.find("<head"); debut != std::string::npos; debut = bas.find("<head", debut + 1)) {
    const char suivant = debut + 5 < bas.size() ? bas[debut + 5] : '\0';
    if (suivant != '>' && !std::isspace(static_cast<unsigned char>(suivant))) continue;  // <header>
    const auto fin = bas.find('>', debut);
    if (fin != std::string::npos) position = fin + 1;
    break;
  }
  html.insert(position, "<script src=\"" + std::string(cheminScriptPont) + "\"></script>");
  return html;
}

// Content-Length is the full body size even when avecCorps is false, so a HEAD answer announces
// what GET would send. The fixed headers come after the response's own headers.
std::string serialiser(const Reponse& reponse, bool avecCorps) {
  std::string texte = "HTTP/1.1 " + std::to_string(reponse.statut) + " " + std::string(raison(reponse.statut)) + "\r\n";
  for (const auto& [nom, valeur] : reponse.entetes) texte += nom + ": " + valeur + "\r\n";
  texte += "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nConnection: close\r\n";
  texte += "Content-Length: " + std::to_string(reponse.corps.size()) + "\r\n\r\n";
  if (avecCorps) texte += reponse.corps;
  return texte;
}

}  // namespace mirelo::hote
