// Probe of the installed program, loaded into it with LD_PRELOAD (the packaged
// binary carries no test code). When the program loads its page, the probe adds a
// page script that waits for the UI's first screen, writes to IndexedDB, calls the
// bridge as the UI does (a file saved in the documents folder, a LAN command) and
// reports. The probe then prints one JSON line (first paint, timed as in
// mirelo-essai-bureau; the window's title and X11 class; the page's report) and
// closes the window.
//
// Usage: LD_PRELOAD=.../libmirelo-sonde-paquet.so /usr/bin/mirelo-cap-solveo
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <X11/Xutil.h>  // after gdkx.h, which brings Xlib.h

#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "temps_processus.hpp"

namespace {

constexpr const char* scriptSonde = R"JS((() => {
  const envoyer = (message) => window.webkit.messageHandlers.sondePaquet.postMessage(JSON.stringify(message));
  const erreurs = [];
  window.addEventListener('error', (e) => erreurs.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => erreurs.push(String(e.reason?.message ?? e.reason)));
  document.addEventListener('DOMContentLoaded', () =>
    requestAnimationFrame(() => envoyer({ premier_affichage: true })));
  const attendre = (ms) => new Promise((ok) => setTimeout(ok, ms));

  window.addEventListener('load', async () => {
    const rapport = { adresse: location.href };
    try {
      // A new profile opens on the first set-up, a used one on the PIN lock.
      const bouton = (texte) => [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === texte);
      for (let i = 0; i < 400 && !rapport.ecran_initial; i++) {
        rapport.ecran_initial = bouton('Créer le compte et démarrer') ? 'initialisation'
          : bouton("Déverrouiller l'application") ? 'verrouillage' : null;
        if (!rapport.ecran_initial) await attendre(50);
      }
      // One value in the page's IndexedDB, which lies in the data folder.
      await new Promise((ok, ko) => {
        const demande = indexedDB.open('mirelo-essai-paquet', 1);
        demande.onupgradeneeded = () => demande.result.createObjectStore('essai');
        demande.onerror = () => ko(demande.error);
        demande.onsuccess = () => {
          const tx = demande.result.transaction('essai', 'readwrite');
          tx.objectStore('essai').put(1, 'valeur');
          tx.oncomplete = () => { demande.result.close(); ok(); };
          tx.onerror = () => ko(tx.error);
        };
      });
      const invoke = window.__MIRELO__.core.invoke;
      rapport.etat_wifi = JSON.parse(await invoke('etat_serveur_wifi', {}));
      rapport.contenu_fichier = 'Essai paquet MIRELO\n';
      rapport.chemin_fichier = await invoke('enregistrer_fichier_local', {
        dossierApp: 'MIRELO Cap Solveo', nomFichier: 'essai-paquet.csv',
        contenuBase64: btoa(rapport.contenu_fichier), ouvrirApres: false });
    } catch (e) {
      rapport.exception = String(e?.message ?? e);
    }
    rapport.erreurs = erreurs;
    envoyer({ rapport });
  });
})();
)JS";

std::optional<double> premierAffichageMs;

nlohmann::json classeFenetre(GtkWidget* fenetre) {
  GdkWindow* gdk = gtk_widget_get_window(fenetre);
  XClassHint classe{};
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk) ||
      XGetClassHint(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &classe) == 0)
    return nullptr;
  nlohmann::json resultat = {classe.res_name, classe.res_class};
  XFree(classe.res_name);
  XFree(classe.res_class);
  return resultat;
}

void surMessage(WebKitUserContentManager*, WebKitJavascriptResult* resultat, gpointer donnees) {
  auto* vue = static_cast<WebKitWebView*>(donnees);
  gchar* brut = jsc_value_to_string(webkit_javascript_result_get_js_value(resultat));
  const auto message = nlohmann::json::parse(brut, nullptr, false);
  g_free(brut);
  if (message.contains("premier_affichage")) {
    if (!premierAffichageMs) premierAffichageMs = mirelo::msDepuisDebutProcessus();
    return;
  }
  GtkWidget* fenetre = gtk_widget_get_toplevel(GTK_WIDGET(vue));
  const nlohmann::json rapport = {
      {"premier_affichage_ms", premierAffichageMs ? nlohmann::json(*premierAffichageMs) : nullptr},
      {"titre", gtk_window_get_title(GTK_WINDOW(fenetre))},
      {"classe", classeFenetre(fenetre)},
      {"page", message.value("rapport", nlohmann::json())}};
  std::cout << rapport.dump() << std::endl;
  gtk_widget_destroy(fenetre);  // the program's own end: its main loop stops
}

// The web view's own processes inherit the environment: the probe stays out of them.
[[gnu::constructor]] void quitterEnvironnement() { unsetenv("LD_PRELOAD"); }

}  // namespace

// Stands in for WebKit's function, which the program calls once, for its page.
extern "C" void webkit_web_view_load_uri(WebKitWebView* vue, const gchar* adresse) {
  using Charger = void (*)(WebKitWebView*, const gchar*);
  static const auto charger = reinterpret_cast<Charger>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  WebKitUserContentManager* contenu = webkit_web_view_get_user_content_manager(vue);
  g_signal_connect(contenu, "script-message-received::sondePaquet", G_CALLBACK(surMessage), vue);
  webkit_user_content_manager_register_script_message_handler(contenu, "sondePaquet");
  WebKitUserScript* script =
      webkit_user_script_new(scriptSonde, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenu, script);
  webkit_user_script_unref(script);
  charger(vue, adresse);
}
