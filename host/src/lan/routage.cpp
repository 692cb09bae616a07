#include "platform/sockets.hpp"  // inet_pton

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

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

  auto actif = chercherActifGarde(contexte.actifs, chemin, contexte.dossierDev);
  if (!actif) return reponseTexte(404, "Not Found");
  ReponseHttp reponse{200, std::move(actif->typeContenu), std::move(actif->corps)};
  // A file of the table lives as long as the program: it is sent from where it is kept.
  if (actif->garde) reponse.suite.push_back({nullptr, *actif->garde});
  return reponse;
}

ReponseHttp refus(int code, const char* message) {
  return reponseJson(code, nlohmann::ordered_json{{"ok", false}, {"erreur", message}});
}

bool egauxSansCasse(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A page of another site, opened in a collaborator's browser, can send requests here: the
// browser names that site in Origin. Scripts send no Origin and are served as before.
bool origineAutorisee(const RequeteHttp& requete) {
  return !requete.origine || egauxSansCasse(*requete.origine, "http://" + requete.hote);
}

// Such a page can also post a form or a text body without the browser asking the server
// first; a JSON body cannot. A POST without the header (scripts) is served as before.
bool corpsJsonOuSansType(const RequeteHttp& requete) {
  if (requete.methode != "POST" || !requete.typeContenu) return true;
  std::string_view type = std::string_view(*requete.typeContenu).substr(0, requete.typeContenu->find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return egauxSansCasse(type, "application/json");
}

}  // namespace

struct OperationEnFile {
  const RequeteHttp& requete;  // kept alive by whoever `fin` answers
  nlohmann::ordered_json corps;
  FinOperation fin;
};

namespace {

// Operations queue while the state file is being written, and the thread that writes takes
// all of them for its next write: one flush for many operations, none of them answered before
// its write is on disk. No thread waits in the queue: an operation that finds a write under way
// is left for the writing thread, which answers it through `fin` once its group is on disk.
void mettreEnFile(const RequeteHttp& requete, nlohmann::ordered_json corps, ContexteServeur& contexte,
                  FinOperation fin) {
  EtatPartage& partage = *contexte.etat;
  auto& file = partage.operations;
  {
    auto operation = std::make_shared<OperationEnFile>(OperationEnFile{requete, std::move(corps), std::move(fin)});
    std::lock_guard attente(file.verrou);
    file.enAttente.push_back(std::move(operation));
    if (file.enCours) return;
    file.enCours = true;
  }
  for (;;) {
    std::vector<std::shared_ptr<OperationEnFile>> lot;
    {
      std::lock_guard attente(file.verrou);
      if (file.enAttente.empty()) {
        file.enCours = false;
        return;
      }
      lot.swap(file.enAttente);
    }
    std::vector<OperationGroupee> groupe;
    try {
      groupe.reserve(lot.size());
      for (const auto& operation : lot) groupe.push_back({&operation->requete, &operation->corps, {}});
      std::lock_guard verrou(partage.verrou);
      traiterOperationsGroupees(partage.etat, groupe, contexte.services, &partage.journal);
    } catch (const std::exception&) {
      groupe.clear();  // only an allocation failure: no answer of the group is known to be right
    }
    for (std::size_t i = 0; i < lot.size(); ++i) {
      try {
        lot[i]->fin(i < groupe.size() ? std::move(groupe[i].reponse) : refus(500, "Erreur interne du serveur."));
      } catch (...) {
        // Only an allocation failure: that peer is left without an answer, the others get theirs.
      }
    }
  }
}

}  // namespace

bool hoteAutorise(std::string_view hote, std::uint16_t port) {
  const std::size_t deuxPoints = hote.rfind(':');
  if (deuxPoints == std::string_view::npos) return false;
  const std::string_view nom = hote.substr(0, deuxPoints), chiffres = hote.substr(deuxPoints + 1);
  unsigned valeur = 0;
  const auto [fin, erreur] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), valeur);
  if (erreur != std::errc{} || fin != chiffres.data() + chiffres.size() || valeur != port) return false;
  if (nom.size() == 9) {
    std::string minuscule(nom);
    for (char& c : minuscule) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (minuscule == "localhost") return true;
  }
  in_addr adresse{};
  return nom.size() <= 15 && inet_pton(AF_INET, std::string(nom).c_str(), &adresse) == 1;
}

bool demandeEtat(const RequeteHttp& requete) {
  return requete.refusCadrage == 0 && estRouteApi(requete.methode == "HEAD" ? "GET" : requete.methode, requete.chemin);
}

std::optional<ReponseHttp> repondreOuMettreEnFile(const RequeteHttp& requete, ContexteServeur& contexte,
                                                  FinOperation fin) {
  // Before anything else: no part of such a request is trusted, not even its Host.
  switch (requete.refusCadrage) {
    case 0: break;
    case 414: return reponseTexte(414, "URI Too Long");
    case 505: return reponseTexte(505, "HTTP Version Not Supported");
    default: return reponseTexte(400, "Bad Request");
  }
  if (!hoteAutorise(requete.hote, contexte.port)) return refus(421, "Hôte non reconnu.");
  if (requete.enTeteReplie) return reponseTexte(400, "Bad Request");
  if (requete.methode == "OPTIONS") return reponseTexte(204, "");
  // HEAD is answered as GET; the server leaves out the body.
  if (requete.methode == "HEAD" && estRouteApi("GET", requete.chemin)) {
    RequeteHttp commeGet = requete;
    commeGet.methode = "GET";
    return repondreOuMettreEnFile(commeGet, contexte, std::move(fin));  // never an operation: not queued
  }
  if (estRouteApi(requete.methode, requete.chemin)) {
    // Before anything is counted or changed.
    if (!origineAutorisee(requete)) return refus(403, "Origine non autorisée.");
    if (!corpsJsonOuSansType(requete))
      return refus(415, "Type de contenu non pris en charge : envoyez du JSON.");
    // The body is read before the lock: however long it takes, the owner's commands go on.
    if (requete.tropVolumineuse || requete.corps.size() > tailleMaxCorpsApi(requete.chemin))
      return refus(413, "Requête trop volumineuse.");
    auto corps = lireCorpsApi(requete.corps);
    if (!corps) return refus(413, "Requête trop volumineuse.");
    if (requete.chemin == "/api/wifi/mutate") {
      mettreEnFile(requete, std::move(*corps), contexte, std::move(fin));
      return std::nullopt;
    }
    ReponseHttp reponse;
    {
      std::lock_guard verrou(contexte.etat->verrou);
      reponse = traiterApi(contexte.etat->etat, requete, *corps, contexte.services, &contexte.etat->journal);
    }
    if (reponse.aFinir) {
      try {
        std::exchange(reponse.aFinir, nullptr)(reponse);
      } catch (const std::exception&) {
        return refus(500, "Erreur interne du serveur.");  // only an allocation failure
      }
    }
    return reponse;
  }
  if (requete.tropVolumineuse) return refus(413, "Requête trop volumineuse.");
  if (requete.methode == "GET" || requete.methode == "HEAD") return servirStatique(requete.chemin, contexte);
  return reponseTexte(405, "Method Not Allowed");
}

ReponseHttp repondre(const RequeteHttp& requete, ContexteServeur& contexte) {
  std::promise<ReponseHttp> promesse;
  auto differee = promesse.get_future();
  auto reponse = repondreOuMettreEnFile(requete, contexte, [&promesse](ReponseHttp r) { promesse.set_value(std::move(r)); });
  return reponse ? std::move(*reponse) : differee.get();
}

}  // namespace mirelo
