// Desktop smoke run: the real window, the real asset table and the real command
// table, plus a page script that exercises storage and the bridge once the page
// has loaded. Prints one JSON line on stdout, then closes the window.
//
// Usage: mirelo-essai-bureau [capture.png]
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "window/contexte_application.hpp"
#include "window/fenetre.hpp"

namespace {

// Milliseconds since the kernel started this process (before the loader and
// the libraries; resolution one clock tick, 10 ms here).
double msDepuisDebutProcessus() {
  std::ifstream fichier("/proc/self/stat");
  std::string ligne;
  std::getline(fichier, ligne);
  std::istringstream champs(ligne.substr(ligne.rfind(')') + 2));  // from field 3 on
  std::string champ;
  for (int numero = 3; numero <= 22; ++numero) champs >> champ;  // 22: start time
  timespec maintenant{};
  clock_gettime(CLOCK_BOOTTIME, &maintenant);
  const double debut = std::stod(champ) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return (static_cast<double>(maintenant.tv_sec) + maintenant.tv_nsec / 1e9 - debut) * 1000.0;
}

// Runs in the page at document start, after the bridge is defined.
constexpr const char* scriptEssai = R"JS((() => {
  const invoke = (cmd, args) => window.__MIRELO__.core.invoke(cmd, args);
  const erreurs = [];
  window.addEventListener('error', (e) => erreurs.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => erreurs.push(String(e.reason?.message ?? e.reason)));
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    violations.push({ directive: e.effectiveDirective, politique: e.originalPolicy }));
  document.addEventListener('DOMContentLoaded', () =>
    requestAnimationFrame(() => invoke('__premier_affichage', {})));

  const ouvrirBase = () => new Promise((ok, ko) => {
    const demande = indexedDB.open('mirelo-essai-bureau', 1);
    demande.onupgradeneeded = () => demande.result.createObjectStore('compteur');
    demande.onsuccess = () => ok(demande.result);
    demande.onerror = () => ko(demande.error);
  });
  const transaction = (base, mode, travail) => new Promise((ok, ko) => {
    const tx = base.transaction('compteur', mode);
    const demande = travail(tx.objectStore('compteur'));
    tx.oncomplete = () => ok(demande.result);
    tx.onerror = () => ko(tx.error);
  });
  const attendre = (ms) => new Promise((ok) => setTimeout(ok, ms));
  const erreurDe = async (promesse) => {
    try { await promesse; return null; } catch (e) { return { error: e instanceof Error, message: String(e?.message ?? e) }; }
  };

  window.addEventListener('load', async () => {
    const rapport = { adresse: location.href, contexte_securise: isSecureContext && !!crypto.subtle };
    try {
      const racine = document.getElementById('root');
      for (let i = 0; i < 100 && !racine?.textContent; i++) await attendre(50);
      rapport.texte_racine = racine?.textContent ?? null;

      const base = await ouvrirBase();
      const lu = (await transaction(base, 'readonly', (s) => s.get('valeur'))) ?? 0;
      await transaction(base, 'readwrite', (s) => s.put(lu + 1, 'valeur'));
      base.close();
      rapport.compteur_lu = lu;
      rapport.compteur_ecrit = lu + 1;

      rapport.contenu_fichier = 'Essai bureau MIRELO – é\n';
      const octets = new TextEncoder().encode(rapport.contenu_fichier);
      rapport.chemin_fichier = await invoke('enregistrer_fichier_local', {
        dossierApp: 'MIRELO', nomFichier: 'essai-bureau.txt',
        contenuBase64: btoa(String.fromCharCode(...octets)), ouvrirApres: false });
      rapport.erreur_commande = await erreurDe(invoke('enregistrer_fichier_local', {
        dossierApp: 'MIRELO', nomFichier: 'x.txt', contenuBase64: '-', ouvrirApres: false }));

      // Refused by both policies: the document's meta element and the window's
      // response header each report a violation with their own text.
      await fetch('http://192.0.2.1/').catch(() => {});
      await attendre(100);
      rapport.violations_csp = violations;

      // Leaving the application is refused and this page stays. Were it
      // allowed, the other host's page (served at once, a 404) would replace this
      // one and send its own report, with its own address.
      if (location.href.startsWith('mirelo://app/')) {
        location.assign('mirelo://autre/index.html');
        await attendre(1000);
      }
      rapport.adresse_apres_navigation = location.href;
    } catch (e) {
      rapport.exception = String(e?.message ?? e);
    }
    rapport.erreurs = erreurs;
    await invoke('__rapport_essai', rapport);
  });
})();
)JS";

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> capture =
      argc > 1 ? std::optional<std::filesystem::path>(argv[1]) : std::nullopt;

  mirelo::ContexteCommandes commandes{.runtime = {}, .actifs = mirelo::tableActifsEmbarquee()};
  const auto application = mirelo::construireContexteApplication(commandes.actifs);
  if (!application) {
    std::cerr << "essai bureau : contexte de l'application invalide\n";
    return 1;
  }

  std::optional<double> premierAffichageMs;
  mirelo::OptionsFenetre options;
  options.scriptSupplementaire = scriptEssai;
  options.commandesEssai["__premier_affichage"] = [&](const nlohmann::json&,
                                                      mirelo::ControleFenetre&) {
    if (!premierAffichageMs) premierAffichageMs = msDepuisDebutProcessus();
    return mirelo::ResultatCommande::succes(nullptr);
  };
  options.commandesEssai["__rapport_essai"] = [&](const nlohmann::json& page,
                                                  mirelo::ControleFenetre& fenetre) {
    auto rapport = std::make_shared<nlohmann::json>(
        nlohmann::json{{"premier_affichage_ms",
                        premierAffichageMs ? nlohmann::json(*premierAffichageMs) : nullptr},
                       {"page", page}});
    auto terminer = [rapport, &fenetre](const std::string& erreurCapture) {
      if (!erreurCapture.empty()) (*rapport)["erreur_capture"] = erreurCapture;
      std::cout << rapport->dump() << std::endl;
      fenetre.fermer();
    };
    if (capture) {
      (*rapport)["capture"] = capture->string();
      fenetre.capturer(*capture, terminer);
    } else {
      terminer("");
    }
    return mirelo::ResultatCommande::succes(nullptr);
  };

  if (const auto erreur = mirelo::lancerFenetre(*application, commandes, options)) {
    std::cerr << "essai bureau : " << *erreur << '\n';
    return 1;
  }
  return 0;
}
