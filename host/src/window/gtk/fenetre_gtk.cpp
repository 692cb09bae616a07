// The window on Linux: a GTK window holding a WebKitGTK web view.
#include <gtk/gtk.h>
#include <openssl/crypto.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dossiers.hpp"
#include "platform/rendu.hpp"
#include "window/fenetre.hpp"
#include "window/pont.hpp"
#include "window/schema_app.hpp"

namespace mirelo {

namespace {

// Runs jobs one after the other, in order, on a thread of its own started at the
// first job; the destructor finishes the queued jobs and joins.
class FileTravaux {
 public:
  ~FileTravaux() {
    {
      std::lock_guard verrou(mutex_);
      fin_ = true;
    }
    signal_.notify_all();
    if (fil_.joinable()) fil_.join();
  }
  void ajouter(std::function<void()> travail) {
    std::lock_guard verrou(mutex_);
    if (!fil_.joinable()) fil_ = std::thread([this] { boucle(); });
    travaux_.push_back(std::move(travail));
    signal_.notify_one();
  }

 private:
  void boucle() {
    for (;;) {
      std::unique_lock verrou(mutex_);
      signal_.wait(verrou, [this] { return fin_ || !travaux_.empty(); });
      if (travaux_.empty()) return;
      auto travail = std::move(travaux_.front());
      travaux_.pop_front();
      verrou.unlock();
      travail();
    }
  }
  std::mutex mutex_;
  std::condition_variable signal_;
  std::deque<std::function<void()>> travaux_;
  bool fin_ = false;
  std::thread fil_;
};

struct EtatFenetre final : ControleFenetre {
  const ContexteApplication& application;
  ContexteCommandes& commandes;
  const OptionsFenetre& options;
  GMainLoop* boucle = nullptr;
  GtkWidget* fenetre = nullptr;  // null once destroyed
  GtkWidget* superposition = nullptr;  // the web view, and the waiting screen above it at first
  GtkWidget* attente = nullptr;        // null once the page has painted
  WebKitWebContext* contexteWeb = nullptr;
  WebKitUserContentManager* contenu = nullptr;
  WebKitWebView* vue = nullptr;  // created once the window is on screen
  bool vueDemandee = false;
  FileTravaux commandesCalcul;
  FileTravaux commandesWifi;  // last two: joined before the rest goes

  EtatFenetre(const ContexteApplication& a, ContexteCommandes& c, const OptionsFenetre& o)
      : application(a), commandes(c), options(o) {}

  void capturer(const std::filesystem::path& png,
                std::function<void(const std::string&)> fini) override;
  void fermer() override { g_main_loop_quit(boucle); }
};

// Serves one request to the application's scheme from the asset table. The
// fallback chain ends at index.html, so only another host than the
// application's gets a 404.
void servirRequete(WebKitURISchemeRequest* requete, gpointer donnees) {
  const auto* etat = static_cast<const EtatFenetre*>(donnees);
  std::optional<ReponseActif> actif;
  if (const auto chemin = cheminDemande(webkit_uri_scheme_request_get_uri(requete)))
    actif = servirSchema(etat->application.actifs, *chemin);

  auto* corps = new std::string(actif ? std::move(actif->corps) : std::string());
  const gsize taille = corps->size();
  GBytes* octets = g_bytes_new_with_free_func(
      corps->data(), taille, [](gpointer p) { delete static_cast<std::string*>(p); }, corps);
  GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
  WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, taille);
  webkit_uri_scheme_response_set_status(reponse, actif ? 200 : 404, nullptr);

  // The header set replaces the content type given apart: it goes in the set.
  SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(entetes, "Content-Type",
                              actif ? actif->typeContenu.c_str() : "text/plain; charset=utf-8");
  soup_message_headers_append(entetes, "Content-Security-Policy",
                              etat->application.politiqueSecurite.c_str());
  soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(reponse, entetes);  // takes the set

  webkit_uri_scheme_request_finish_with_response(requete, reponse);
  g_object_unref(reponse);
  g_object_unref(flux);
  g_bytes_unref(octets);
}

ResultatCommande executerMessage(const std::string& message, EtatFenetre& etat) {
  try {
    return traiterMessagePont(message, etat.commandes, etat.options, etat);
  } catch (const std::exception& e) {  // no exception may unwind through WebKit
    return ResultatCommande::echec(e.what());
  }
}

// Sends the JSON text of the value, or the error text, which rejects the page's promise.
void repondrePont(WebKitScriptMessageReply* reponse, JSCContext* contexte, const ResultatCommande& resultat) {
  if (resultat.ok) {
    const std::string texte =
        resultat.valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    JSCValue* retour = jsc_value_new_string(contexte, texte.c_str());
    webkit_script_message_reply_return_value(reponse, retour);
    g_object_unref(retour);
  } else {
    webkit_script_message_reply_return_error_message(reponse, resultat.erreur.c_str());
  }
}

// A reply prepared on the LAN commands' thread and sent from the main loop.
struct ReponseDifferee {
  WebKitScriptMessageReply* reponse;
  JSCContext* contexte;
  ResultatCommande resultat;
};

// One call from the page. A LAN command may wait on the LAN server's lock: it runs on
// the window's LAN thread; the PIN derivation runs on a thread of its own; both are
// answered from the main loop when done. Any other is answered at once.
gboolean surMessage(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse,
                    gpointer donnees) {
  auto* etat = static_cast<EtatFenetre*>(donnees);
  JSCContext* contexte = jsc_value_get_context(valeur);
  if (!jsc_value_is_string(valeur)) {
    repondrePont(reponse, contexte, ResultatCommande::echec("Message du pont invalide"));
    return TRUE;
  }
  gchar* brut = jsc_value_to_string(valeur);
  std::string message(brut);
  const bool calcul = estCommandeCalcul(message);
  if (calcul) OPENSSL_cleanse(brut, message.size());  // it holds the secret
  g_free(brut);
  FileTravaux* file = calcul ? &etat->commandesCalcul : estCommandeWifi(message) ? &etat->commandesWifi : nullptr;
  if (file == nullptr) {
    repondrePont(reponse, contexte, executerMessage(message, *etat));
    return TRUE;
  }
  auto* differee = new ReponseDifferee{webkit_script_message_reply_ref(reponse),
                                       JSC_CONTEXT(g_object_ref(contexte)), ResultatCommande::echec("")};
  file->ajouter([etat, differee, calcul, message = std::move(message)]() mutable {
    differee->resultat = executerMessage(message, *etat);
    if (calcul) OPENSSL_cleanse(message.data(), message.size());
    g_idle_add(
        [](gpointer d) -> gboolean {
          std::unique_ptr<ReponseDifferee> r(static_cast<ReponseDifferee*>(d));
          repondrePont(r->reponse, r->contexte, r->resultat);
          webkit_script_message_reply_unref(r->reponse);
          g_object_unref(r->contexte);
          return G_SOURCE_REMOVE;
        },
        differee);
  });
  return TRUE;
}

// Sent by the page once it has drawn its first frame: the waiting screen gives way.
constexpr const char* nomGestionnaireAffichage = "mireloPremierAffichage";
constexpr const char* scriptPremierAffichage = R"JS(
document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(() => setTimeout(() =>
  window.webkit.messageHandlers.mireloPremierAffichage.postMessage(''))));
)JS";

void surPremierAffichage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer donnees) {
  auto* etat = static_cast<EtatFenetre*>(donnees);
  if (etat->attente == nullptr) return;
  gtk_widget_destroy(etat->attente);
  etat->attente = nullptr;
}

gboolean surDecision(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && navigationAutorisee(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

struct Capture {
  std::filesystem::path png;
  std::function<void(const std::string&)> fini;
};

void surCapture(GObject* source, GAsyncResult* resultat, gpointer donnees) {
  std::unique_ptr<Capture> capture(static_cast<Capture*>(donnees));
  GError* erreur = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), resultat, &erreur);
  std::string message;
  if (surface == nullptr) {
    message = erreur != nullptr ? erreur->message : "capture impossible";
    g_clear_error(&erreur);
  } else {
    const cairo_status_t statut = cairo_surface_write_to_png(surface, capture->png.c_str());
    if (statut != CAIRO_STATUS_SUCCESS) message = cairo_status_to_string(statut);
    cairo_surface_destroy(surface);
  }
  capture->fini(message);
}

void EtatFenetre::capturer(const std::filesystem::path& png,
                           std::function<void(const std::string&)> fini) {
  webkit_web_view_get_snapshot(vue, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, surCapture, new Capture{png, std::move(fini)});
}

WebKitWebContext* creerContexteWeb(const ContexteApplication& application, EtatFenetre& etat) {
  // Storage (IndexedDB, local storage) and cache persist across runs in the
  // per-user application data folder.
  const std::filesystem::path dossier =
      plateforme::dossierDonneesApplication() / application.nomProduit / application.identifiant;
  WebKitWebsiteDataManager* donnees = webkit_website_data_manager_new(
      "base-data-directory", (dossier / "donnees-web").c_str(), "base-cache-directory",
      (dossier / "cache-web").c_str(), nullptr);
  WebKitWebContext* contexte = webkit_web_context_new_with_website_data_manager(donnees);
  g_object_unref(donnees);

  const std::string schema(schemaApp);
  webkit_web_context_register_uri_scheme(contexte, schema.c_str(), servirRequete, &etat, nullptr);
  WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte);
  // Secure, so that the page gets Web Crypto; CORS-enabled, for the module
  // script that index.html loads with `crossorigin`.
  webkit_security_manager_register_uri_scheme_as_secure(securite, schema.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, schema.c_str());
  return contexte;
}

WebKitUserContentManager* creerContenuUtilisateur(const OptionsFenetre& options,
                                                  EtatFenetre& etat) {
  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  g_signal_connect(contenu, "script-message-with-reply-received", G_CALLBACK(surMessage), &etat);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      contenu, nomGestionnairePont, nullptr);
  std::string script = scriptPont();
  if (!options.scriptSupplementaire.empty()) script += "\n" + options.scriptSupplementaire;
  WebKitUserScript* injecte =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenu, injecte);
  webkit_user_script_unref(injecte);

  g_signal_connect(contenu, "script-message-received::mireloPremierAffichage",
                   G_CALLBACK(surPremierAffichage), &etat);
  webkit_user_content_manager_register_script_message_handler(contenu, nomGestionnaireAffichage);
  WebKitUserScript* affichage =
      webkit_user_script_new(scriptPremierAffichage, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenu, affichage);
  webkit_user_script_unref(affichage);
  return contenu;
}

// The application's name on its background colour, shown from the first frame
// while the web engine starts its processes and the page loads.
GtkWidget* creerEcranAttente(const ConfigurationFenetre& config) {
  GtkCssProvider* style = gtk_css_provider_new();
  const std::string css = "#mirelo-attente { background-color: " + config.couleurFond +
                          "; } #mirelo-attente label { color: " + config.couleurTexte +
                          "; font-size: 20px; }";
  gtk_css_provider_load_from_data(style, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  GtkWidget* attente = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_name(attente, "mirelo-attente");
  GtkWidget* nom = gtk_label_new(config.titre.c_str());
  gtk_widget_set_vexpand(nom, TRUE);
  gtk_container_add(GTK_CONTAINER(attente), nom);
  return attente;
}

// Creates the web view under the waiting screen and loads the page.
gboolean creerVue(gpointer donnees) {
  auto& etat = *static_cast<EtatFenetre*>(donnees);
  if (etat.fenetre == nullptr) return G_SOURCE_REMOVE;  // closed meanwhile
  etat.contexteWeb = creerContexteWeb(etat.application, etat);
  etat.contenu = creerContenuUtilisateur(etat.options, etat);
  etat.vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", etat.contexteWeb,
                                          "user-content-manager", etat.contenu, nullptr));
  // Without a GPU, accelerated compositing draws nothing faster and loads a software GL
  // library into the engine's processes (see platform/rendu.hpp for how this is decided).
  if (!plateforme::renduMateriel()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(etat.vue),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GdkRGBA fond{};
  if (gdk_rgba_parse(&fond, etat.application.fenetre.couleurFond.c_str()))
    webkit_web_view_set_background_color(etat.vue, &fond);
  g_signal_connect(etat.vue, "decide-policy", G_CALLBACK(surDecision), nullptr);
  gtk_container_add(GTK_CONTAINER(etat.superposition), GTK_WIDGET(etat.vue));
  gtk_widget_show(GTK_WIDGET(etat.vue));
  // Added after the window was shown, it does not get the keyboard on its own.
  gtk_widget_grab_focus(GTK_WIDGET(etat.vue));
  webkit_web_view_load_uri(etat.vue, adresseApp(etat.application.fenetre.contenu).c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> lancerFenetre(const ContexteApplication& application,
                                         ContexteCommandes& commandes,
                                         const OptionsFenetre& options) {
  // The desktop groups the window under the application's id (X11 WM_CLASS, Wayland
  // app id), the id its menu entry and icons are named after, not the binary's name.
  g_set_prgname(application.identifiant.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return "affichage graphique indisponible (aucun serveur d'affichage joignable)";
  gdk_set_program_class(application.identifiant.c_str());
  gtk_window_set_default_icon_name(application.identifiant.c_str());

  EtatFenetre etat(application, commandes, options);
  const ConfigurationFenetre& config = application.fenetre;
  etat.fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(etat.fenetre), config.titre.c_str());
  gtk_window_set_role(GTK_WINDOW(etat.fenetre), config.etiquette.c_str());
  gtk_window_set_default_size(GTK_WINDOW(etat.fenetre), config.largeur, config.hauteur);
  etat.superposition = gtk_overlay_new();
  gtk_widget_set_size_request(etat.superposition, config.largeurMin, config.hauteurMin);
  etat.attente = creerEcranAttente(config);
  gtk_overlay_add_overlay(GTK_OVERLAY(etat.superposition), etat.attente);
  gtk_container_add(GTK_CONTAINER(etat.fenetre), etat.superposition);

  etat.boucle = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(etat.fenetre, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer donnees) {
                     auto* e = static_cast<EtatFenetre*>(donnees);
                     e->fenetre = nullptr;
                     g_main_loop_quit(e->boucle);
                   }),
                   &etat);
  // The web engine starts once the window is on screen and its waiting screen drawn.
  g_signal_connect(etat.fenetre, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer donnees) {
                     auto* e = static_cast<EtatFenetre*>(donnees);
                     if (e->options.surFenetreAffichee) e->options.surFenetreAffichee();
                     if (!e->vueDemandee) g_idle_add(creerVue, e);
                     e->vueDemandee = true;
                     return FALSE;
                   }),
                   &etat);
  gtk_widget_show_all(etat.fenetre);
  g_main_loop_run(etat.boucle);

  if (etat.fenetre != nullptr) gtk_widget_destroy(etat.fenetre);
  g_main_loop_unref(etat.boucle);
  if (etat.contenu != nullptr) g_object_unref(etat.contenu);
  if (etat.contexteWeb != nullptr) g_object_unref(etat.contexteWeb);
  return std::nullopt;
}

}  // namespace mirelo
