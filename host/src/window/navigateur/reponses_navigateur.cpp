/*
 * Answers each request of the browser window's local server, without touching sockets. Any path
 * under /__hote must pass the Host, Origin and secret check before anything else. Only
 * /__hote/invoke then parses the JSON and calls the server's invoquer. Other paths serve the
 * embedded assets, and each HTML page gets a script tag for /__pont.js. That script takes the
 * secret from the start address's fragment and posts each invoke call back to /__hote/invoke with
 * it as a bearer token.
 */
#include "window/navigateur/reponses_navigateur.hpp"

#include <algorithm>
#include <cctype>

#include "assets/politique_securite.hpp"

namespace mirelo::navigateur {

namespace {

// Gives the page the window's bridge object. The secret comes in the start address's
// fragment "#cle=…"; it is kept in the tab's session storage so that a reload (F5) keeps
// the commands (the storage dies with the tab, the secret with the program), and taken
// out of the address at once. Without it the page runs as in a plain browser.
constexpr std::string_view scriptPont = R"JS((() => {
  const CLE = 'mirelo-cle-pont';
  const lu = /^#cle=([0-9a-f]{64})$/.exec(location.hash);
  let secret = null;
  try {
    if (lu) sessionStorage.setItem(CLE, lu[1]);
    secret = lu ? lu[1] : sessionStorage.getItem(CLE);
  } catch {
    secret = lu ? lu[1] : null;
  }
  if (lu) history.replaceState(history.state, '', location.pathname + location.search);
  if (!secret) return;
  async function invoke(cmd, args) {
    const reponse = await fetch('/__hote/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + secret },
      body: JSON.stringify({ cmd: String(cmd), args: args ?? {} }),
    });
    const r = await reponse.json();
    if (r.ok) return r.valeur;
    throw new Error(r.erreur);
  }
  window.__MIRELO__ = { core: { invoke } };
})();
)JS";

// Builds the same {"ok": false, "erreur": …} body the page's invoke reads, with whatever status
// the caller picks.
ReponseHttp refus(int code, std::string_view texte) {
  nlohmann::ordered_json corps;
  corps["ok"] = false;
  corps["erreur"] = texte;
  return reponseJson(code, corps);
}

// Every byte pair is XORed into one accumulator, with no early exit on the first mismatch. The
// time therefore depends only on the length, and strings of different lengths return false at
// once.
bool egauxTempsConstant(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool estCheminPont(std::string_view chemin) { return chemin == "/__hote" || chemin.starts_with("/__hote/"); }

// Checks run in order: method, content type, JSON, then args. Parsing with exceptions off turns
// bad JSON into a discarded value, and is_object then rejects it.
ReponseHttp invoquerCommande(const RequeteHttp& requete, const ServeurPage& serveur) {
  if (requete.methode != "POST") return refus(405, "Méthode non autorisée");
  std::string type = requete.typeContenu.value_or("");
  // Lowercased, so "Application/JSON; charset=utf-8" is accepted.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!type.starts_with("application/json")) return refus(415, "Type de contenu attendu : application/json");
  const auto demande = nlohmann::json::parse(requete.corps, nullptr, false);
  if (!demande.is_object() || !demande.contains("cmd") || !demande["cmd"].is_string())
    return refus(400, "Message du pont invalide");
  // Missing or null args become {}; an array or scalar is refused.
  nlohmann::json args = demande.value("args", nlohmann::json(nullptr));
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) return refus(400, "Message du pont invalide");

  const ResultatCommande resultat = serveur.invoquer(demande["cmd"].get<std::string>(), args);
  // A failed command still answers 200, so the script reaches r.ok and throws Error(erreur)
  // instead of failing on the status.
  if (!resultat.ok) return refus(200, resultat.erreur);
  nlohmann::ordered_json corps;
  corps["ok"] = true;
  corps["valeur"] = resultat.valeur;
  return reponseJson(200, corps);
}

// The script element goes right after <head> (first, when there is none), before the
// application's module script.
std::string injecterScriptPont(std::string html) {
  // The lowercase copy has the same length, so an index found in it is valid in html. For example,
  // in "<HTML><Head lang=fr>" the search finds "<head", and the script goes right after its '>'.
  std::string bas = html;
  std::transform(bas.begin(), bas.end(), bas.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t position = 0;
  for (auto debut = bas.find("<head"); debut != std::string::npos; debut = bas.find("<head", debut + 1)) {
    const char suivant = debut + 5 < bas.size() ? bas[debut + 5] : '\0';
    if (suivant != '>' && !std::isspace(static_cast<unsigned char>(suivant))) continue;  // <header>
    const auto fin = bas.find('>', debut);
    // With no '>' after "<head", position stays 0 and the script goes first.
    if (fin != std::string::npos) position = fin + 1;
    break;
  }
  html.insert(position, "<script src=\"" + std::string(cheminScriptPont) + "\"></script>");
  return html;
}

}  // namespace

std::string adresseDepart(const ServeurPage& serveur) {
  return "http://127.0.0.1:" + std::to_string(serveur.port) + "/#cle=" + serveur.secret;
}

bool accesPontAutorise(const RequeteHttp& requete, const ServeurPage& serveur) {
  const std::string hote = "127.0.0.1:" + std::to_string(serveur.port);
  // An empty secret refuses every bridge request. Host and Origin must match exactly, so
  // "localhost:47810" fails.
  return !serveur.secret.empty() && requete.hote == hote && requete.origine == "http://" + hote &&
         requete.jeton && egauxTempsConstant(*requete.jeton, serveur.secret);
}

ReponseHttp repondrePage(const RequeteHttp& requete, const ServeurPage& serveur) {
  // The bridge check comes before the size check, so an unauthorised oversized request gets 403,
  // not 413.
  if (requete.refusCadrage != 0) return refus(requete.refusCadrage, "Requête HTTP refusée");
  if (requete.enTeteReplie) return refus(400, "Requête HTTP refusée");
  if (estCheminPont(requete.chemin) && !accesPontAutorise(requete, serveur)) return refus(403, "Accès refusé");
  if (requete.tropVolumineuse) return refus(413, "Corps de requête trop volumineux");

  if (estCheminPont(requete.chemin)) {
    if (requete.chemin != cheminInvoke) return refus(404, "Introuvable");
    return invoquerCommande(requete, serveur);
  }
  // HEAD gets the same answer as GET; the body is dropped only when the bytes are written.
  if (requete.methode != "GET" && requete.methode != "HEAD") return refus(405, "Méthode non autorisée");
  if (requete.chemin == cheminScriptPont)
    return {.code = 200, .typeContenu = "application/javascript; charset=utf-8", .corps = std::string(scriptPont)};
  auto actif = servirSchema(serveur.actifs, requete.chemin);
  if (!actif) return reponseTexte(404, "Introuvable");
  if (actif->typeContenu.starts_with("text/html")) actif->corps = injecterScriptPont(std::move(actif->corps));
  return {.code = 200, .typeContenu = actif->typeContenu, .corps = std::move(actif->corps)};
}

std::string octetsReponsePage(const ReponseHttp& reponse, bool avecCorps) {
  std::string octets = enTeteReponse(reponse);
  // Inserted before the last two bytes, so both headers land ahead of the CRLF that closes the
  // header block.
  octets.insert(octets.size() - 2, std::string("Content-Security-Policy: ") + politiqueSecuriteFenetre +
                                       "\r\nX-Content-Type-Options: nosniff\r\n");
  if (avecCorps) octets += corpsComplet(reponse);
  return octets;
}

std::uint64_t limiteCorpsPage(std::string_view chemin) {
  // Every other path gets 0, so only command requests may carry a body.
  return chemin == cheminInvoke ? tailleMaxCorpsCommande : 0;
}

}  // namespace mirelo::navigateur
