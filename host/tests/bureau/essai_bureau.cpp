// Desktop smoke run: the real window, the real asset table and the real command
// table, plus a page script that, once the page has loaded, goes through the
// owner's first set-up or the PIN lock to the dashboard, then exercises storage
// and the bridge. Prints one JSON line on stdout, then closes the window.
// With --mesure-pin the page script instead times unlocks of the lock screen and PIN
// derivations (PBKDF2-HMAC-SHA-256, 600,000 iterations) through the host and through the
// page's Web Crypto, and reports them.
// With --mesure-demarrage it stops at the dashboard and reports the memory (PSS of
// the process tree) there and at first paint, and when the window was mapped.
//
// Run 1 also prints the budget listing in landscape from the preview: the window's print
// dialog is answered here, as a user would, on the file printer, which writes
// impression-liste.pdf in $HOME; the script checks its page size.
//
// Usage: mirelo-essai-bureau [capture.png] | mirelo-essai-bureau --mesure-pin | --mesure-demarrage
#include <gtk/gtkunixprint.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "memoire_processus.hpp"
#include "temps_processus.hpp"
#include "window/contexte_application.hpp"
#include "platform/module.hpp"
#include "window/fenetre.hpp"
#include "window/gtk/vue_web.hpp"

namespace {

// Runs in the page at document start, after the bridge is defined.
constexpr const char* scriptEssai = R"JS((() => {
  // The page's reminders are seen on their way to the host: their text and the host's answer.
  const invokeHote = window.__MIRELO__.core.invoke;
  const invoke = (cmd, args) => invokeHote(cmd, args);
  const notifications = [];
  window.__MIRELO__.core.invoke = async (cmd, args) => {
    if (cmd !== 'notifier_echeances') return invokeHote(cmd, args);
    const suivi = { texte: args?.texte ?? null };
    notifications.push(suivi);
    try {
      return (suivi.valeur = await invokeHote(cmd, args));
    } catch (e) {
      suivi.erreur = String(e?.message ?? e);
      throw e;
    }
  };
  const erreurs = [];
  window.addEventListener('error', (e) => erreurs.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => erreurs.push(String(e.reason?.message ?? e.reason)));
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    violations.push({ directive: e.effectiveDirective, politique: e.originalPolicy }));
  document.addEventListener('DOMContentLoaded', () =>
    requestAnimationFrame(() => invoke('__premier_affichage', {})));
  // Workers the page starts: their script, load errors and whether a finished PDF came back.
  const travailleurs = [];
  const Travailleur = window.Worker;
  window.Worker = function (url, options) {
    const t = new Travailleur(url, options);
    const suivi = { script: String(url).split('/').pop(), erreurs: [], pdf_rendu: false };
    travailleurs.push(suivi);
    t.addEventListener('error', (e) => suivi.erreurs.push(String(e.message || 'chargement refusé')));
    t.addEventListener('message', (e) => { if (typeof e.data?.base64 === 'string') suivi.pdf_rendu = true; });
    return t;
  };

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

  // The screens are driven as a user would: by the visible texts of labels and buttons.
  const PIN = '739418';
  const attendreQue = async (condition, ms = 20000) => {
    for (let t = 0; t < ms; t += 50) {
      const valeur = await condition();
      if (valeur) return valeur;
      await attendre(50);
    }
    return null;
  };
  const bouton = (texte) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === texte);
  const champ = (debut) => {
    const libelle = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(debut));
    return libelle ? document.getElementById(libelle.htmlFor) : null;
  };
  // One change event as typing or choosing gives, then a pause for the page to draw it.
  const saisir = async (debut, valeur) => {
    const controle = champ(debut);
    if (!controle) throw new Error(`champ absent : ${debut}`);
    controle.value = valeur;
    controle.dispatchEvent(new Event(controle.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
    await attendre(50);
  };
  const titreTableau = () =>
    [...document.querySelectorAll('h1')].find((h) => h.textContent.startsWith('Tableau de bord — '));
  const ecranAffiche = () =>
    bouton('Créer le compte et démarrer') ? 'initialisation'
      : bouton("Déverrouiller l'application") ? 'verrouillage'
      : titreTableau() ? 'tableau' : null;

  // A new profile shows the first set-up; a restart, the lock screen (the tab's session is gone).
  const versTableauDeBord = async (rapport) => {
    rapport.ecran_initial = await attendreQue(ecranAffiche);
    if (rapport.ecran_initial === 'initialisation') {
      await saisir('Code PIN personnel', PIN);
      await saisir('Confirmer le code PIN', PIN);
      bouton('Configurer ma structure').click();
      await attendreQue(() => champ('Nom de votre structure'));
      await saisir('Nom de votre structure', 'Atelier Bureau');
      bouton('Créer le compte et démarrer').click();
    } else if (rapport.ecran_initial === 'verrouillage') {
      rapport.raison_demarrage = document.body.textContent.includes(
        'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.');
      await saisir('Code PIN', PIN);
      bouton("Déverrouiller l'application").click();
    }
    rapport.titre_tableau = (await attendreQue(titreTableau))?.textContent ?? null;
  };

  const parTestId = (id) => document.querySelector(`[data-testid="${id}"]`);
  // Keys typed by the X server (xdotool through the host), so the page receives trusted events.
  const taper = (touches) => invoke('__clavier', { touches });

  // One module walked as a user does: examples, a new budget line whose date is typed key by key,
  // saved and listed, then exported to CSV and to PDF through the bridge.
  const parcourirModule = async () => {
    const parcours = {};
    parTestId('bouton-charger-exemples')?.click();
    await attendreQue(() => parTestId('carte-total-enregistrements')?.textContent.includes('17'));
    parTestId('barre-laterale')?.querySelector('[data-testid="nav-module-module3"]')?.click();
    const ajouter = await attendreQue(() => parTestId('ajouter-module3'));
    if (!ajouter) throw new Error('module budget non affiché');
    ajouter.click();
    const date = await attendreQue(() => parTestId('champ-date_depense'));
    if (!date) throw new Error('formulaire non affiché');
    parcours.date_initiale = date.value;
    parcours.largeur_date = Math.round(date.getBoundingClientRect().width);
    for (const [cle, valeur] of [['code_projet', 'PRJ-2026-001'], ['designation', 'Tôles bac alu bureau'],
      ['fournisseur', 'Quincaillerie Poto-Poto'], ['quantite', '12'], ['prix_unitaire', '8500'], ['montant_verse', '0']]) {
      const controle = parTestId(`champ-${cle}`);
      controle.value = valeur;
      controle.dispatchEvent(new Event('input', { bubbles: true }));
      await attendre(30);
    }
    date.focus();
    date.select();
    await taper(['mousemove', '1190', '790', 'type', '--delay', '60', '15092026']);
    parcours.date_tapee = await attendreQue(() => date.value === '15/09/2026' && date.value, 10000) || date.value;
    parTestId('bouton-enregistrer').click();
    // The information line without its close button.
    const message = () => {
      const ligne = parTestId('message-info-module')?.cloneNode(true);
      ligne?.querySelectorAll('button').forEach((b) => b.remove());
      return ligne?.textContent.trim() ?? '';
    };
    await attendreQue(() => message().includes('Enregistrement créé avec succès.'));
    parcours.message_enregistrement = message();
    const ligne = await attendreQue(() => [...document.querySelectorAll('[data-testid="table-module"] tbody tr')]
      .find((tr) => tr.textContent.includes('Tôles bac alu bureau')));
    parcours.ligne_listee = ligne?.textContent ?? null;
    // Both row actions lie inside the window, without scrolling sideways.
    const actions = [...(ligne?.querySelectorAll('button') ?? [])].filter((b) => ['Ouvrir', 'Modifier'].includes(b.textContent.trim()));
    parcours.actions_visibles = actions.length === 2 &&
      actions.every((b) => b.getBoundingClientRect().right <= document.documentElement.clientWidth);
    bouton('CSV').click();
    await attendreQue(() => message().includes('CSV exportée'));
    parcours.message_csv = message();
    // One PDF: the listing of the selected records, the engine loaded from the embedded chunks.
    parTestId('table-module')?.querySelector('thead input[type="checkbox"]')?.click();
    (await attendreQue(() => parTestId('bouton-pdf-selection')))?.click();
    await attendreQue(() => message().includes('.pdf'), 30000);
    parcours.message_pdf = message();
    parcours.travailleurs = travailleurs;
    parcours.impression = await imprimerApercu();
    return parcours;
  };

  // The listing's preview in landscape, then "Imprimer": the print dialog is answered by the
  // executable on the file printer; the page waits for the file to be complete.
  const imprimerApercu = async () => {
    (await attendreQue(() => parTestId('bouton-apercu-liste')))?.click();
    (await attendreQue(() => parTestId('doc-orientation-landscape')))?.click();
    await attendreQue(() => document.body.textContent.includes('Format : A4 Paysage'));
    parTestId('doc-imprimer').click();
    return attendreQue(async () => {
      const etat = await invoke('__impression', {});
      return etat.complet ? etat : null;
    }, 30000);
  };

  // A stage of the owner's own, due today (the form's default date): run 2 has something to remind of.
  const creerEtapeDuJour = async () => {
    parTestId('barre-laterale')?.querySelector('[data-testid="nav-module-module2"]')?.click();
    const ajouter = await attendreQue(() => parTestId('ajouter-module2'));
    if (!ajouter) throw new Error('module des étapes non affiché');
    ajouter.click();
    if (!(await attendreQue(() => parTestId('champ-designation')))) throw new Error("formulaire d'étape non affiché");
    for (const [cle, valeur] of [['code_projet', 'PRJ-2026-001'], ['designation', 'Dépôt du dossier bureau'],
      ['phase', 'Phase 2 — Démarches'], ['priorite', 'Haute'], ['responsable', 'Awa'], ['effort_jours', '2'],
      ['statut', 'À faire']]) {
      const controle = parTestId(`champ-${cle}`);
      if (!controle) throw new Error(`champ absent : ${cle}`);
      controle.value = valeur;
      controle.dispatchEvent(new Event(controle.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
      await attendre(30);
    }
    parTestId('bouton-enregistrer').click();
    const ligne = await attendreQue(() => [...document.querySelectorAll('[data-testid="table-module"] tbody tr')]
      .find((tr) => tr.textContent.includes('Dépôt du dossier bureau')));
    return ligne?.textContent ?? null;
  };

  // Run 2: the reminder sent at the unlock; then, from another screen, a click on it as the desktop's
  // notification service gives it (through the session bus) brings the dashboard back.
  const suivreRappel = async (rapport) => {
    await attendreQue(() => notifications.some((n) => 'valeur' in n || 'erreur' in n), 10000);
    rapport.notifications = notifications;
    parTestId('barre-laterale')?.querySelector('[data-testid="nav-module-module2"]')?.click();
    if (!(await attendreQue(() => parTestId('ajouter-module2')))) throw new Error('module des étapes non affiché');
    rapport.erreur_clic = await erreurDe(invoke('__cliquer_notification', {}));
    rapport.tableau_apres_clic = (await attendreQue(titreTableau, 10000))?.textContent ?? null;
  };

  window.addEventListener('load', async () => {
    const rapport = { adresse: location.href, contexte_securise: isSecureContext && !!crypto.subtle };
    try {
      const racine = document.getElementById('root');
      for (let i = 0; i < 100 && !racine?.textContent; i++) await attendre(50);
      rapport.texte_racine = racine?.textContent ?? null;
      await versTableauDeBord(rapport);
      if (window.__mesureDemarrage) {
        // Settled: two frames drawn, then a second for the dashboard's counters.
        await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
        await attendre(1000);
        rapport.pss_tableau_ko = await invoke('__memoire', {});
        await invoke('__rapport_essai', rapport);
        return;
      }
      if (rapport.ecran_initial === 'initialisation') {
        rapport.parcours = await parcourirModule();
        rapport.etape_du_jour = await creerEtapeDuJour();
      } else {
        await suivreRappel(rapport);
      }

      const base = await ouvrirBase();
      const lu = (await transaction(base, 'readonly', (s) => s.get('valeur'))) ?? 0;
      await transaction(base, 'readwrite', (s) => s.put(lu + 1, 'valeur'));
      base.close();
      rapport.compteur_lu = lu;
      rapport.compteur_ecrit = lu + 1;

      rapport.contenu_fichier = 'Essai bureau MIRELO – é\n';
      const octets = new TextEncoder().encode(rapport.contenu_fichier);
      rapport.chemin_fichier = await invoke('enregistrer_fichier_local', {
        dossierApp: 'MIRELO', nomFichier: 'essai-bureau.csv',
        contenuBase64: btoa(String.fromCharCode(...octets)), ouvrirApres: false });
      rapport.erreur_commande = await erreurDe(invoke('enregistrer_fichier_local', {
        dossierApp: 'MIRELO', nomFichier: 'x.csv', contenuBase64: '-', ouvrirApres: false }));
      // LAN commands are answered from another thread: both outcomes come back.
      rapport.etat_wifi_actif = JSON.parse(await invoke('etat_serveur_wifi', {})).actif;
      rapport.erreur_wifi = await erreurDe(invoke('revoquer_session_wifi', {}));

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

// Replaces the smoke script with --mesure-pin: the owner's first set-up, then ten
// unlocks from the lock screen, each timed from the press on "Déverrouiller
// l'application" to the frame after the dashboard's title appears, and from the derived
// key to that frame; one in two derives the PIN through the host (as the window does),
// the other through the page's own Web Crypto (as it did before, and as a browser
// without the host still does). Then five bare derivations of 600,000 iterations each
// way, each with a new salt.
constexpr const char* scriptMesurePin = R"JS((() => {
  const PIN = '739418';
  const attendre = (ms) => new Promise((ok) => setTimeout(ok, ms));
  const attendreQue = async (condition, ms = 20000) => {
    for (let t = 0; t < ms; t += 20) {
      const valeur = condition();
      if (valeur) return valeur;
      await attendre(20);
    }
    throw new Error('délai dépassé');
  };
  const bouton = (texte) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === texte);
  const saisir = async (debut, valeur) => {
    const libelle = await attendreQue(() =>
      [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(debut)));
    const controle = document.getElementById(libelle.htmlFor);
    controle.value = valeur;
    controle.dispatchEvent(new Event('input', { bubbles: true }));
    await attendre(50);
  };
  const titreTableau = () =>
    [...document.querySelectorAll('h1')].some((h) => h.textContent.startsWith('Tableau de bord — '));

  const hex = (octets) => [...new Uint8Array(octets)].map((o) => o.toString(16).padStart(2, '0')).join('');
  const octetsDe = (texte) => new Uint8Array((texte.match(/../g) ?? []).map((h) => parseInt(h, 16)));
  const deriverParLaPage = async (secret, sel, iterations) => {
    const cle = await crypto.subtle.importKey('raw', new TextEncoder().encode(secret), 'PBKDF2', false, ['deriveBits']);
    return hex(await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations }, cle, 256));
  };
  // While `parLaPage` holds, the page's calls to the host derivation are answered by its Web Crypto.
  // `finDerivation`: when the page last got a derived key, either way.
  const core = window.__MIRELO__.core;
  const invoke = core.invoke;
  let parLaPage = false;
  let finDerivation = 0;
  core.invoke = async (cmd, args) => {
    if (cmd !== 'pbkdf2_sha256') return invoke(cmd, args);
    const cle = await (parLaPage ? deriverParLaPage(args.secret, octetsDe(args.selHex), args.iterations) : invoke(cmd, args));
    finDerivation = performance.now();
    return cle;
  };

  const deverrouiller = async () => {
    document.querySelector('[data-testid="bouton-verrouiller"]').click();
    const valider = await attendreQue(() => bouton("Déverrouiller l'application"));
    await saisir('Code PIN', PIN);
    const debut = performance.now();
    valider.click();
    // Seen as soon as it is in the page, not at the next 20 ms poll (the bench's timeout bounds the wait).
    await new Promise((fini) => {
      const observateur = new MutationObserver(() => titreTableau() && (observateur.disconnect(), fini()));
      observateur.observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    await new Promise((fini) => requestAnimationFrame(() => setTimeout(fini)));
    const fin = performance.now();
    return [fin - debut, fin - finDerivation];
  };
  const chronometrer = async (travail) => {
    const debut = performance.now();
    await travail(crypto.getRandomValues(new Uint8Array(16)));
    return performance.now() - debut;
  };

  window.addEventListener('load', async () => {
    const rapport = {
      deverrouillage_hote_ms: [], deverrouillage_page_ms: [], apres_derivation_ms: [],
      pbkdf2_600000_hote_ms: [], pbkdf2_600000_ms: [],
    };
    try {
      await attendreQue(() => bouton('Configurer ma structure'));
      await saisir('Code PIN personnel', PIN);
      await saisir('Confirmer le code PIN', PIN);
      bouton('Configurer ma structure').click();
      await saisir('Nom de votre structure', 'Atelier Mesure');
      bouton('Créer le compte et démarrer').click();
      await attendreQue(titreTableau);
      for (let i = 0; i < 10; i++) {
        parLaPage = i % 2 === 1;
        const [total, apres] = await deverrouiller();
        (parLaPage ? rapport.deverrouillage_page_ms : rapport.deverrouillage_hote_ms).push(total);
        rapport.apres_derivation_ms.push(apres);
        await attendre(200);
      }
      parLaPage = false;
      for (let i = 0; i < 5; i++) {
        rapport.pbkdf2_600000_hote_ms.push(await chronometrer((sel) =>
          invoke('pbkdf2_sha256', { secret: PIN, selHex: hex(sel), iterations: 600000 })));
        rapport.pbkdf2_600000_ms.push(await chronometrer((sel) => deriverParLaPage(PIN, sel, 600000)));
      }
    } catch (e) {
      rapport.exception = String(e?.message ?? e);
    }
    await invoke('__rapport_essai', rapport);
  });
})();
)JS";

// The print dialog answered as a user would: the file printer chosen, then "Imprimer". The
// page set-up is the one the window gave the dialog, left as it is.
struct PiloteImpression {
  // Path of the PDF the file printer writes. It is set from $HOME in main and stays empty when
  // HOME is unset. Both the output URI given to the dialog and the completeness check of
  // __impression read it.
  std::filesystem::path fichier;
  // Stays empty until trouverImprimanteFichier accepts a printer. On every tick it is compared by
  // name with the dialog's selected printer, so the OK response waits until the two agree.
  std::string imprimante;        // the file printer's name, found once the dialog shows
  // Guards the one-time push of settings, so later ticks only read the dialog back instead of
  // resetting its printer again every 100 ms.
  bool reglee = false;           // the dialog was pointed at the file printer
  // Once true, the timer removes itself and __impression may report the file as complete. Before
  // that, a file left over at the same path never counts.
  bool validee = false;          // "Imprimer" was pressed
  // Orientation the dialog held when OK was sent, "landscape" or "portrait". It is reported to the
  // page through __impression, and stays empty until validee.
  std::string orientationDialogue;
  // GTK name of the dialog's paper size, read from the same page setup as the orientation and
  // reported alongside it.
  std::string papierDialogue;
};

// Callback for gtk_enumerate_printers. Returning TRUE stops the enumeration, so the first printer
// that passes the filter wins. If none passes, imprimante keeps its previous value, which is empty
// on the first run.
gboolean trouverImprimanteFichier(GtkPrinter* imprimante, gpointer donnees) {
  // The file printer is virtual and takes PDF. A physical printer, or a virtual one without PDF
  // input, is passed over and the enumeration goes on.
  if (!gtk_printer_is_virtual(imprimante) || !gtk_printer_accepts_pdf(imprimante)) return FALSE;
  // The GTK name is copied into the std::string, so it stays usable after the enumeration and the
  // printer object are gone.
  static_cast<PiloteImpression*>(donnees)->imprimante = gtk_printer_get_name(imprimante);
  return TRUE;
}

// Timer callback run every 100 ms during the smoke run. It scans the top-level windows for a
// visible print dialog. The first time it sees one, it sets the file printer, PDF format and
// output URI. On each tick it checks whether that printer is now the dialog's selection, and only
// then records the page setup and answers OK. Returning G_SOURCE_REMOVE ends the polling;
// G_SOURCE_CONTINUE keeps it.
gboolean piloterImpression(gpointer donnees) {
  auto& pilote = *static_cast<PiloteImpression*>(donnees);
  // After the response has been given, any further tick just removes the source, so OK is never
  // sent to a second dialog.
  if (pilote.validee) return G_SOURCE_REMOVE;
  // The list is new but does not reference its windows. Only the list itself is freed at the end.
  GList* fenetres = gtk_window_list_toplevels();
  for (GList* f = fenetres; f != nullptr; f = f->next) {
    // Other windows are skipped, as is a print dialog that exists but is not shown yet. That can
    // happen on the tick right after the page presses "Imprimer".
    if (!GTK_IS_PRINT_UNIX_DIALOG(f->data) || !gtk_widget_get_visible(GTK_WIDGET(f->data))) continue;
    auto* dialogue = GTK_PRINT_UNIX_DIALOG(f->data);
    // Settings are pushed only once. The selection check below then runs on this tick and on later
    // ones until it matches.
    if (!pilote.reglee) {
      // With wait set to TRUE, the call returns only after enumeration has finished, so imprimante
      // is filled before the settings below use it.
      gtk_enumerate_printers(trouverImprimanteFichier, &pilote, nullptr, TRUE);
      // A fresh settings object carries only the printer, the output format and the output URI.
      // The dialog's page setup is left as the window gave it.
      GtkPrintSettings* reglages = gtk_print_settings_new();
      gtk_print_settings_set_printer(reglages, pilote.imprimante.c_str());
      gtk_print_settings_set(reglages, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      // OUTPUT_URI expects a file URI rather than a path. The string g_filename_to_uri returns is
      // freed right after it is copied into the settings.
      gchar* uri = g_filename_to_uri(pilote.fichier.c_str(), nullptr, nullptr);
      gtk_print_settings_set(reglages, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      g_free(uri);
      // Applying these settings makes the dialog select the named printer and write to the given
      // URI in PDF.
      gtk_print_unix_dialog_set_settings(dialogue, reglages);
      // Releases this function's own reference to the settings, once they have been handed to the
      // dialog.
      g_object_unref(reglages);
      pilote.reglee = true;
    }
    // The selection is read back on every tick. While it is null or names another printer, this
    // dialog is left alone and the next tick tries again.
    GtkPrinter* choisie = gtk_print_unix_dialog_get_selected_printer(dialogue);
    if (choisie == nullptr || pilote.imprimante != gtk_printer_get_name(choisie)) continue;
    // The page setup is the one the window passed to the dialog. Its orientation and paper
    // therefore tell the page what the print run really used, not what the preview showed.
    GtkPageSetup* miseEnPage = gtk_print_unix_dialog_get_page_setup(dialogue);
    pilote.orientationDialogue =
        gtk_page_setup_get_orientation(miseEnPage) == GTK_PAGE_ORIENTATION_LANDSCAPE ? "landscape" : "portrait";
    // gtk_paper_size_get_name gives the GTK paper name, for example "iso_a4" for A4.
    pilote.papierDialogue = gtk_paper_size_get_name(gtk_page_setup_get_paper_size(miseEnPage));
    // Set before the response is emitted, so the state already reads validated while the dialog's
    // response handlers run.
    pilote.validee = true;
    // GTK_RESPONSE_OK is the response of the dialog's Print button, so the print run goes on as if
    // a user had pressed it.
    gtk_dialog_response(GTK_DIALOG(dialogue), GTK_RESPONSE_OK);
  }
  // Frees only the list nodes. The windows belong to GTK and are not touched.
  g_list_free(fenetres);
  // Polling goes on until a dialog has been answered. Without a print dialog, the timer simply
  // keeps ticking.
  return pilote.validee ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Whether the printed file is whole: a PDF ends with its %%EOF marker.
bool pdfComplet(const std::filesystem::path& chemin) {
  // Reads the whole file into memory. A missing or unreadable file yields an empty string, and so
  // counts as incomplete.
  std::ifstream flux(chemin, std::ios::binary);
  std::stringstream contenu;
  contenu << flux.rdbuf();
  const std::string texte = contenu.str();
  // Only the last 8 bytes are searched, since a writer still in progress has not appended the
  // marker yet. Example: a 1000-byte file ending in "%%EOF\n" is searched from offset 992 and the
  // marker is found at 994. A file of 8 bytes or fewer is never complete.
  return texte.size() > 8 && texte.find("%%EOF", texte.size() - 8) != std::string::npos;
}

}  // namespace

// Picks the mode from the first argument, builds the command and application contexts, and fills
// the window options with the page script and the test-only commands. It then runs the window. The
// page ends the run through __rapport_essai, which prints the JSON line and closes the window. The
// exit status is 1 when the application context or the window cannot be set up, and 0 otherwise.
int main(int argc, char** argv) {
  // Only the first argument is read; any further ones are ignored.
  const std::string_view argument = argc > 1 ? argv[1] : "";
  const bool mesurePin = argument == "--mesure-pin";
  const bool mesureDemarrage = argument == "--mesure-demarrage";
  // Any first argument that is neither mode flag is taken as the capture path. "capture.png" gives
  // a screenshot before the report is printed, and an unknown flag would be treated as a file name
  // too.
  const std::optional<std::filesystem::path> capture =
      argc > 1 && !mesurePin && !mesureDemarrage ? std::optional<std::filesystem::path>(argv[1])
                                                 : std::nullopt;

  // The embedded asset table feeds both the command context and the application context, so the
  // window serves the same assets the application ships.
  mirelo::ContexteCommandes commandes{.runtime = {}, .actifs = mirelo::tableActifsEmbarquee()};
  const auto application = mirelo::construireContexteApplication(commandes.actifs);
  // Without a valid application context there is no identifier for the notification command and
  // nothing to launch, so the run stops before any window exists.
  if (!application) {
    std::cerr << "essai bureau : contexte de l'application invalide\n";
    return 1;
  }

  // These three stay empty until their callbacks fire. The report then shows null, as in the PIN
  // measurement, whose script never calls __premier_affichage.
  std::optional<double> premierAffichageMs;
  std::optional<double> fenetreAfficheeMs;
  std::optional<long> pssPremierAffichageKo;
  mirelo::OptionsFenetre options;
  // This executable lies in build/bureau/, the web view's module in build/.
  options.moduleVueWeb = mirelo::plateforme::dossierExecutable().parent_path() / mirelo::fichierModuleVueWeb;
  // The start-up measurement reuses the smoke script with window.__mesureDemarrage set first. Its
  // load handler sees the flag and stops at the dashboard after sending the memory reading.
  options.scriptSupplementaire = mesurePin ? scriptMesurePin
                                 : mesureDemarrage ? std::string("window.__mesureDemarrage = true;\n") + scriptEssai
                                                   : scriptEssai;
  // Only the first mapping counts, measured from the start of the process.
  options.surFenetreAffichee = [&] {
    if (!fenetreAfficheeMs) fenetreAfficheeMs = mirelo::msDepuisDebutProcessus();
  };
  // Called by the page on the first animation frame after DOMContentLoaded, which is taken as
  // first paint. Later calls change nothing, and the PSS sample is taken only in the start-up
  // measurement.
  options.commandesEssai["__premier_affichage"] = [&](const nlohmann::json&,
                                                      mirelo::ControleFenetre&) {
    if (!premierAffichageMs) {
      premierAffichageMs = mirelo::msDepuisDebutProcessus();
      if (mesureDemarrage) pssPremierAffichageKo = mirelo::pssArbreKo();
    }
    return mirelo::ResultatCommande::succes(nullptr);
  };
  // Samples the PSS of the process tree, in kB, at the moment the page asks. The script asks once
  // the dashboard has settled.
  options.commandesEssai["__memoire"] = [](const nlohmann::json&, mirelo::ControleFenetre&) {
    return mirelo::ResultatCommande::succes(mirelo::pssArbreKo());
  };
  // Receives the page's report and wraps it with the host's own timings under "page". The report
  // is held in a shared_ptr because terminer may run later, from the capture's completion, after
  // this command has returned.
  options.commandesEssai["__rapport_essai"] = [&](const nlohmann::json& page,
                                                  mirelo::ControleFenetre& fenetre) {
    // Turns an empty measurement into JSON null and a filled one into its number.
    const auto valeur = [](const auto& mesure) { return mesure ? nlohmann::json(*mesure) : nullptr; };
    auto rapport = std::make_shared<nlohmann::json>(
        nlohmann::json{{"premier_affichage_ms", valeur(premierAffichageMs)},
                       {"fenetre_affichee_ms", valeur(fenetreAfficheeMs)},
                       {"page", page}});
    // PSS at first paint is added only in the start-up measurement, where it was sampled.
    if (mesureDemarrage) (*rapport)["pss_premier_affichage_ko"] = valeur(pssPremierAffichageKo);
    // Takes an error text, empty when there was none. It adds the error to the report, prints the
    // single JSON line and closes the window. It runs exactly once, either directly or as the
    // capture's callback.
    auto terminer = [rapport, &fenetre](const std::string& erreurCapture) {
      if (!erreurCapture.empty()) (*rapport)["erreur_capture"] = erreurCapture;
      // std::endl flushes, so the line is on stdout before the window closes and the process
      // exits.
      std::cout << rapport->dump() << std::endl;
      fenetre.fermer();
    };
    // With a capture path, printing and closing wait for the screenshot, and a capture failure is
    // reported inside the JSON line instead of on stderr.
    if (capture) {
      (*rapport)["capture"] = capture->string();
      fenetre.capturer(*capture, terminer);
    } else {
      terminer("");
    }
    // Answers at once, so the page's await resolves while the capture and the closing go on in the
    // host.
    return mirelo::ResultatCommande::succes(nullptr);
  };

  // Lives on main's stack for the whole run, since both the timer and __impression hold its
  // address.
  PiloteImpression pilote;
  // With HOME unset, fichier stays empty and the printed file can never be found complete.
  if (const char* home = std::getenv("HOME")) pilote.fichier = std::filesystem::path(home) / "impression-liste.pdf";
  // The dialog is answered only in the smoke run, the one whose script presses "Imprimer". The
  // first check comes 100 ms after this point.
  if (!mesurePin && !mesureDemarrage) g_timeout_add(100, piloterImpression, &pilote);
  // Polled by the page until complet is true. That requires OK to have been sent, the file to
  // exist and its %%EOF marker to be present. The error_code keeps exists from throwing when the
  // path cannot be examined.
  options.commandesEssai["__impression"] = [&pilote](const nlohmann::json&, mirelo::ControleFenetre&) {
    std::error_code erreur;
    const bool complet = pilote.validee && std::filesystem::exists(pilote.fichier, erreur) && pdfComplet(pilote.fichier);
    return mirelo::ResultatCommande::succes(
        nlohmann::json{{"complet", complet},
                       {"chemin", pilote.fichier.string()},
                       {"imprimante", pilote.imprimante},
                       {"orientation_dialogue", pilote.orientationDialogue},
                       {"papier_dialogue", pilote.papierDialogue}});
  };

  // Real key presses for the page: xdotool types into the focused window of the X display.
  options.commandesEssai["__clavier"] = [](const nlohmann::json& args, mirelo::ControleFenetre&) {
    // Builds the command line from the page's words. Example: ["type", "--delay", "60",
    // "15092026"] becomes xdotool type --delay 60 15092026. at throws when "touches" is absent,
    // and get throws on a non-string word.
    std::vector<std::string> mots{"xdotool"};
    for (const auto& touche : args.at("touches")) mots.push_back(touche.get<std::string>());
    // argv points into the strings of mots, which must stay alive until the spawn below. The list
    // ends with the null pointer execvp-style programs expect.
    std::vector<char*> argv;
    for (auto& mot : mots) argv.push_back(mot.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH, and environ passes on this process's environment, DISPLAY
    // included, so xdotool reaches the same X display.
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
      return mirelo::ResultatCommande::echec("xdotool introuvable");
    }
    // Reaped aside, so the window keeps handling the keys meanwhile.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    // Success means only that xdotool was started. The keys arrive afterwards, which is why the
    // page polls the field's value.
    return mirelo::ResultatCommande::succes(nullptr);
  };

  // A click on the last notification, sent as the desktop's notification service sends it: the
  // application's action, activated through the session bus under the application's id.
  options.commandesEssai["__cliquer_notification"] = [&](const nlohmann::json&, mirelo::ControleFenetre&) {
    // Derives the object path under which the application is exported from its identifier. Dots
    // become slashes and hyphens become underscores, so "org.exemple.mon-app" gives
    // "/org/exemple/mon_app".
    std::string chemin = "/" + application->identifiant;
    for (char& c : chemin) c = c == '.' ? '/' : c == '-' ? '_' : c;
    // Calls ActivateAction for the "ouvrir-accueil" action with an empty parameter array and an
    // empty platform-data dictionary, the same call a desktop notification click sends.
    std::vector<std::string> mots{"gdbus", "call", "--session", "--dest", application->identifiant,
                                  "--object-path", chemin, "--method", "org.freedesktop.Application.ActivateAction",
                                  "ouvrir-accueil", "[]", "{}"};
    std::vector<char*> argv;
    for (auto& mot : mots) argv.push_back(mot.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Fails only when gdbus cannot be started. A refused D-Bus call would show up only in gdbus's
    // own output, not in this result.
    if (posix_spawnp(&pid, "gdbus", nullptr, nullptr, argv.data(), environ) != 0)
      return mirelo::ResultatCommande::echec("gdbus introuvable");
    // The call is answered by this window's main loop: reaped aside, never waited on here.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    // The page then waits for the dashboard title itself, with a 10-second limit, rather than
    // relying on this answer.
    return mirelo::ResultatCommande::succes(nullptr);
  };

  // The commands above capture main's locals by reference, which stay valid while this call runs.
  // An error text returned here is printed and turned into exit status 1.
  if (const auto erreur = mirelo::lancerFenetre(*application, commandes, options)) {
    std::cerr << "essai bureau : " << *erreur << '\n';
    return 1;
  }
  // Reached when the window has run without a launch error, whatever the page's report contained.
  return 0;
}
