// The floor of the window's figures: a minimal WebKitGTK program set up like the
// application's window (a custom scheme serving a tiny page from memory, a
// persistent website data manager in the user's data folder, a bridge message
// handler and a document-start script, the same GTK window) and nothing else.
// bench/demarrage.sh runs it next to the application and prints both.
//
// Prints one JSON line: window mapped and first paint (the first animation frame
// after DOMContentLoaded) in ms since the process started, and the PSS of the
// process tree at first paint in kB; then quits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "memoire_processus.hpp"
#include "temps_processus.hpp"

namespace {

constexpr const char* page = R"(<!doctype html>
<html lang="fr"><head><meta charset="UTF-8"><title>Plancher</title>
<style>body{margin:0;background:#f5f7fb;color:#1b2333;font-family:system-ui,sans-serif}</style>
</head><body><p>Plancher</p></body></html>)";

constexpr const char* scriptPremierAffichage = R"JS(
document.addEventListener('DOMContentLoaded', () =>
  requestAnimationFrame(() => window.webkit.messageHandlers.plancher.postMessage('affiche')));
)JS";

struct Etat {
  GMainLoop* boucle = nullptr;
  std::optional<double> fenetreAfficheeMs;
};

void servir(WebKitURISchemeRequest* requete, gpointer) {
  GInputStream* flux = g_memory_input_stream_new_from_data(page, -1, nullptr);
  WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, static_cast<gint64>(strlen(page)));
  SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(entetes, "Content-Type", "text/html; charset=utf-8");
  soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(reponse, entetes);
  webkit_uri_scheme_request_finish_with_response(requete, reponse);
  g_object_unref(reponse);
  g_object_unref(flux);
}

void surAffichage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer donnees) {
  auto* etat = static_cast<Etat*>(donnees);
  const double premierAffichageMs = mirelo::msDepuisDebutProcessus();
  const long pss = mirelo::pssArbreKo();
  std::cout << nlohmann::json{{"fenetre_affichee_ms", etat->fenetreAfficheeMs ? nlohmann::json(*etat->fenetreAfficheeMs) : nullptr},
                              {"premier_affichage_ms", premierAffichageMs},
                              {"pss_premier_affichage_ko", pss}}
                   .dump()
            << std::endl;
  g_main_loop_quit(etat->boucle);
}

}  // namespace

int main() {
  g_set_prgname("plancher-fenetre");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "plancher : aucun affichage\n";
    return 1;
  }
  Etat etat;
  const std::string dossier = std::string(g_get_user_data_dir()) + "/plancher-fenetre";
  WebKitWebsiteDataManager* donnees = webkit_website_data_manager_new(
      "base-data-directory", (dossier + "/donnees-web").c_str(), "base-cache-directory",
      (dossier + "/cache-web").c_str(), nullptr);
  WebKitWebContext* contexte = webkit_web_context_new_with_website_data_manager(donnees);
  g_object_unref(donnees);
  webkit_web_context_register_uri_scheme(contexte, "plancher", servir, nullptr, nullptr);
  WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte);
  webkit_security_manager_register_uri_scheme_as_secure(securite, "plancher");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, "plancher");

  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  g_signal_connect(contenu, "script-message-received::plancher", G_CALLBACK(surAffichage), &etat);
  webkit_user_content_manager_register_script_message_handler(contenu, "plancher");
  WebKitUserScript* script =
      webkit_user_script_new(scriptPremierAffichage, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenu, script);
  webkit_user_script_unref(script);

  auto* vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte,
                                           "user-content-manager", contenu, nullptr));
  GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(fenetre), "Plancher");
  gtk_window_set_default_size(GTK_WINDOW(fenetre), 1200, 800);
  gtk_container_add(GTK_CONTAINER(fenetre), GTK_WIDGET(vue));
  g_signal_connect(fenetre, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) {
                     auto* e = static_cast<Etat*>(d);
                     if (!e->fenetreAfficheeMs) e->fenetreAfficheeMs = mirelo::msDepuisDebutProcessus();
                     return FALSE;
                   }),
                   &etat);

  etat.boucle = g_main_loop_new(nullptr, FALSE);
  webkit_web_view_load_uri(vue, "plancher://app/index.html");
  gtk_widget_show_all(fenetre);
  g_main_loop_run(etat.boucle);

  gtk_widget_destroy(fenetre);
  g_main_loop_unref(etat.boucle);
  g_object_unref(contenu);
  g_object_unref(contexte);
  return 0;
}
