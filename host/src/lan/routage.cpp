#include <mutex>

#include "lan/api_wifi.hpp"
#include "lan/http.hpp"

namespace mirelo {

namespace {

constexpr std::string_view MARQUEUR_HOTE_WIFI = "<meta name=\"mirelo-wifi-host\" content=\"1\" />";
constexpr std::string_view FIN_HEAD = "</head>";

// index.html with the marker that tells the page it came from the LAN server.
ReponseHttp documentEntree(const ContexteServeur& contexte) {
  auto index = chercherActif(contexte.actifs, "index.html", contexte.dossierDev);
  if (!index) return reponseTexte(404, "index.html introuvable");

  const std::string html = texteUtf8Valide(index->corps);
  std::string corps;
  corps.reserve(html.size() + MARQUEUR_HOTE_WIFI.size());
  std::size_t debut = 0;
  for (std::size_t i; (i = html.find(FIN_HEAD, debut)) != std::string::npos; debut = i + FIN_HEAD.size()) {
    corps.append(html, debut, i - debut);
    corps += MARQUEUR_HOTE_WIFI;
    corps += FIN_HEAD;
  }
  const bool sansHead = debut == 0;  // every occurrence moves debut past it
  corps.append(html, debut);
  if (sansHead) corps += MARQUEUR_HOTE_WIFI;
  return {200, "text/html; charset=utf-8", std::move(corps)};
}

ReponseHttp servirStatique(std::string_view chemin, const ContexteServeur& contexte) {
  if (chemin == "/" || chemin == "/rejoindre-equipe" || chemin.starts_with("/rejoindre-equipe/"))
    return documentEntree(contexte);

  // A last segment without a "." is a route of the page, not a file.
  const std::string_view dernier = chemin.substr(chemin.rfind('/') + 1);
  if (dernier.find('.') == std::string_view::npos) return documentEntree(contexte);

  auto actif = chercherActif(contexte.actifs, chemin, contexte.dossierDev);
  if (!actif) return reponseTexte(404, "Not Found");
  return {200, std::move(actif->typeContenu), std::move(actif->corps)};
}

}  // namespace

ReponseHttp repondre(const RequeteHttp& requete, ContexteServeur& contexte) {
  if (requete.enTeteReplie) return reponseTexte(400, "Bad Request");
  if (requete.methode == "OPTIONS") return reponseTexte(204, "");
  // HEAD is answered as GET; the server leaves out the body.
  if (requete.methode == "HEAD" && estRouteApi("GET", requete.chemin)) {
    RequeteHttp commeGet = requete;
    commeGet.methode = "GET";
    return repondre(commeGet, contexte);
  }
  if (estRouteApi(requete.methode, requete.chemin)) {
    std::lock_guard verrou(contexte.etat->verrou);
    return traiterApi(contexte.etat->etat, requete, contexte.services);
  }
  if (requete.methode == "GET" || requete.methode == "HEAD") return servirStatique(requete.chemin, contexte);
  return reponseTexte(405, "Method Not Allowed");
}

}  // namespace mirelo
