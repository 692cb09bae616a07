#include "window/navigateur/fenetre_navigateur.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/aleatoire.hpp"
#include "platform/dossiers.hpp"
#include "platform/processus.hpp"
#include "window/navigateur/reponses_navigateur.hpp"
#include "window/navigateur/socket_locale.hpp"

namespace mirelo::navigateur {

namespace {

// A request has this long between two reads, and its answer between two writes.
constexpr int delaiConnexionS = 30;

// What the connection threads share; it outlives them all (see lancerNavigateur's end).
struct Serveur {
  ServeurPage page;
  ContexteCommandes& commandes;
  // Commands run one at a time per kind, as on the window's threads: the LAN commands wait
  // on the LAN server's lock, the PIN derivation computes, openings wait for the opener's
  // verdict; none of them holds up the others.
  std::mutex verrouCommandes, verrouWifi, verrouCalcul, verrouOuverture;
  std::mutex verrouConnexions;
  std::condition_variable finConnexion;
  int connexions = 0;
  bool arret = false;

  explicit Serveur(ContexteCommandes& c) : commandes(c) {}

  std::mutex& verrouPour(std::string_view nom) {
    if (nom.ends_with("_wifi")) return verrouWifi;
    if (nom == "pbkdf2_sha256") return verrouCalcul;
    if (nom.starts_with("ouvrir_")) return verrouOuverture;
    return verrouCommandes;
  }
};

void servirConnexion(Serveur& serveur, Socket s) {
  try {
    const auto requete = lireRequete([s](char* tampon, std::size_t n) { return lire(s, tampon, n); },
                                     limiteCorpsPage);
    if (requete) ecrire(s, octetsReponsePage(repondrePage(*requete, serveur.page), requete->methode != "HEAD"));
  } catch (const std::exception&) {
    // Out of memory: the connection just closes.
  }
  fermer(s);
  std::lock_guard verrou(serveur.verrouConnexions);
  --serveur.connexions;
  serveur.finConnexion.notify_all();
}

void ecouter(Serveur& serveur, Socket ecoute) {
  for (;;) {
    const Socket s = accepter(ecoute, delaiConnexionS);
    if (s == socketInvalide) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // e.g. out of descriptors: do not spin
      continue;
    }
    {
      std::lock_guard verrou(serveur.verrouConnexions);
      if (serveur.arret) {
        fermer(s);
        continue;
      }
      ++serveur.connexions;
    }
    try {
      std::thread(servirConnexion, std::ref(serveur), s).detach();
    } catch (const std::system_error&) {
      fermer(s);  // no thread to spare: drop this one connection
      std::lock_guard verrou(serveur.verrouConnexions);
      --serveur.connexions;
    }
  }
}

}  // namespace

FinNavigateur lancerNavigateur(const ContexteApplication& application, ContexteCommandes& commandes) {
  // Never freed: the listener thread blocks in accept until the process ends.
  auto* serveur = new Serveur(commandes);
  serveur->page.actifs = application.actifs;
  serveur->page.invoquer = [serveur](const std::string& nom, const nlohmann::json& args) {
    std::lock_guard verrou(serveur->verrouPour(nom));
    return invoquer(nom, args, serveur->commandes);
  };
  try {
    serveur->page.secret = plateforme::jetonAleatoire();
  } catch (const std::exception& e) {
    return {std::string("Source aléatoire du système indisponible : ") + e.what()};
  }

  const std::string port = std::to_string(serveur->page.port);
  const OuvertureEcoute ecoute = ouvrirEcoute(serveur->page.port);
  if (ecoute.portPris)
    return {"le port " + port + " de cet ordinateur est déjà utilisé par un autre programme (peut-être " +
            application.fenetre.titre + ", déjà ouvert). Fermez ce programme, puis relancez " +
            application.fenetre.titre + "."};
  if (ecoute.socket == socketInvalide) return {"Impossible d'ouvrir le port local " + port + " : " + ecoute.erreur};

  const auto programme = plateforme::navigateurApplication();
#ifdef _WIN32
  if (!programme)
    return {"Microsoft Edge est introuvable sur cet ordinateur. Installez-le ou réparez-le, puis relancez " +
            application.fenetre.titre + "."};
#else
  if (!programme)
    return {"aucun navigateur Chromium trouvé (chromium, chromium-browser ou google-chrome). Installez le paquet "
            "« chromium », puis relancez " + application.fenetre.titre + "."};
#endif
  // Its own profile, apart from the user's browsing: the page's data lives there.
  const std::filesystem::path profil =
      plateforme::dossierDonneesApplication() / application.nomProduit / application.identifiant / "navigateur";
  std::error_code erreur;
  std::filesystem::create_directories(profil, erreur);
  if (erreur) return {"Création dossier impossible : " + erreur.message()};

  std::thread(ecouter, std::ref(*serveur), ecoute.socket).detach();
  const std::u8string profilUtf8 = profil.u8string();
  const auto lancement = plateforme::lancerProcessus(
      *programme, {"--app=" + adresseDepart(serveur->page),
                   "--user-data-dir=" + std::string(profilUtf8.begin(), profilUtf8.end()), "--no-first-run",
                   "--no-default-browser-check"});
  if (!lancement.processus) return {"Lancement du navigateur impossible : " + lancement.erreur};
  const int code = plateforme::attendreProcessus(*lancement.processus);

  // The browser has gone: no new connection is served, and those under way get a moment
  // to end before the caller's state goes.
  std::unique_lock verrou(serveur->verrouConnexions);
  serveur->arret = true;
  serveur->finConnexion.wait_for(verrou, std::chrono::seconds(2), [serveur] { return serveur->connexions == 0; });
  return {std::nullopt, code};
}

}  // namespace mirelo::navigateur
