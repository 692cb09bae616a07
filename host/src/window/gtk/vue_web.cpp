// The web view module: a WebKitGTK web view serving the application's scheme from
// what the window answers, with the command bridge and the first-paint signal.
// Built as mirelo-vue-web.so; see vue_web.hpp.
#include "window/gtk/vue_web.hpp"

#include <string.h>
#include <webkit2/webkit2.h>

#include "window/pont.hpp"
#include "window/schema_app.hpp"

namespace mirelo {

namespace {

// Serves one request to the application's scheme from the window's answer. The
// fallback chain ends at index.html, so only another host than the application's
// gets a 404.
void servirRequete(WebKitURISchemeRequest* requete, gpointer donnees);

// Sent by the page once it has drawn its first frame: the waiting screen gives way.
constexpr const char* nomGestionnaireAffichage = "mireloPremierAffichage";
constexpr const char* scriptPremierAffichage = R"JS(
document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(() => setTimeout(() =>
  window.webkit.messageHandlers.mireloPremierAffichage.postMessage(''))));
)JS";

// Sent by the page just before it prints: "portrait" or "landscape", the orientation of
// the document it is about to print. The print dialog then opens on A4 in that orientation.
constexpr const char* nomGestionnaireImpression = "mireloImpression";

class VueWebKit final : public VueWeb {
 public:
  VueWebKit(GtkContainer* conteneur, const ParametresVueWeb& parametres, VueWebHote& hote);
  ~VueWebKit() override;
  void capturer(const std::filesystem::path& png,
                std::function<void(const std::string& erreur)> fini) override;
  void signaler(const std::string& evenement) override;

  VueWebHote& hote;
  const std::string politiqueSecurite;
  bool impressionPaysage = false;  // announced by the page for its next print only

 private:
  WebKitWebContext* contexte_ = nullptr;
  WebKitUserContentManager* contenu_ = nullptr;
  WebKitWebView* vue_ = nullptr;
};

void servirRequete(WebKitURISchemeRequest* requete, gpointer donnees) {
  auto* vue = static_cast<VueWebKit*>(donnees);
  auto actif = vue->hote.servir(webkit_uri_scheme_request_get_uri(requete));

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
  soup_message_headers_append(entetes, "Content-Security-Policy", vue->politiqueSecurite.c_str());
  soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(reponse, entetes);  // takes the set

  webkit_uri_scheme_request_finish_with_response(requete, reponse);
  g_object_unref(reponse);
  g_object_unref(flux);
  g_bytes_unref(octets);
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

// One call from the page, handed to the window, which answers now or later.
gboolean surMessage(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse,
                    gpointer donnees) {
  auto* vue = static_cast<VueWebKit*>(donnees);
  JSCContext* contexte = jsc_value_get_context(valeur);
  if (!jsc_value_is_string(valeur)) {
    repondrePont(reponse, contexte, ResultatCommande::echec("Message du pont invalide"));
    return TRUE;
  }
  gchar* brut = jsc_value_to_string(valeur);
  std::string message(brut);
  explicit_bzero(brut, message.size());  // it may hold a secret (the PIN derivation's)
  g_free(brut);
  webkit_script_message_reply_ref(reponse);
  g_object_ref(contexte);
  vue->hote.recevoir(std::move(message), [reponse, contexte](const ResultatCommande& resultat) {
    repondrePont(reponse, contexte, resultat);
    webkit_script_message_reply_unref(reponse);
    g_object_unref(contexte);
  });
  return TRUE;
}

void surPremierAffichage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer donnees) {
  static_cast<VueWebKit*>(donnees)->hote.premierAffichage();
}

// Answered once noted, so that the page prints only after: the print request could
// otherwise overtake the announce.
gboolean surAnnonceImpression(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse,
                              gpointer donnees) {
  gchar* texte = jsc_value_is_string(valeur) ? jsc_value_to_string(valeur) : nullptr;
  static_cast<VueWebKit*>(donnees)->impressionPaysage = texte != nullptr && strcmp(texte, "landscape") == 0;
  g_free(texte);
  JSCValue* retour = jsc_value_new_null(jsc_value_get_context(valeur));
  webkit_script_message_reply_return_value(reponse, retour);
  g_object_unref(retour);
  return TRUE;
}

// Before the print dialog opens: A4 in the announced orientation (else portrait), as page
// set-up and as print settings, which the dialog starts from. The announce is used once.
gboolean surImpression(WebKitWebView*, WebKitPrintOperation* operation, gpointer donnees) {
  auto* vue = static_cast<VueWebKit*>(donnees);
  const GtkPageOrientation orientation =
      vue->impressionPaysage ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT;
  vue->impressionPaysage = false;
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  GtkPageSetup* miseEnPage = gtk_page_setup_new();
  gtk_page_setup_set_paper_size_and_default_margins(miseEnPage, a4);
  gtk_page_setup_set_orientation(miseEnPage, orientation);
  webkit_print_operation_set_page_setup(operation, miseEnPage);
  GtkPrintSettings* existants = webkit_print_operation_get_print_settings(operation);
  GtkPrintSettings* reglages = existants != nullptr ? gtk_print_settings_copy(existants) : gtk_print_settings_new();
  gtk_print_settings_set_paper_size(reglages, a4);
  gtk_print_settings_set_orientation(reglages, orientation);
  webkit_print_operation_set_print_settings(operation, reglages);
  g_object_unref(reglages);
  g_object_unref(miseEnPage);
  gtk_paper_size_free(a4);
  return FALSE;  // the dialog opens, on this set-up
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

WebKitWebContext* creerContexteWeb(const ParametresVueWeb& parametres, VueWebKit& vue) {
  // Storage (IndexedDB, local storage) persists across runs in the per-user application
  // data folder; the cache goes to the user's cache folder, which cleaners may empty.
  WebKitWebsiteDataManager* donnees = webkit_website_data_manager_new(
      "base-data-directory", (parametres.dossierDonnees / "donnees-web").c_str(), "base-cache-directory",
      (parametres.dossierCache / "cache-web").c_str(), nullptr);
  WebKitWebContext* contexte = webkit_web_context_new_with_website_data_manager(donnees);
  g_object_unref(donnees);

  const std::string schema(schemaApp);
  webkit_web_context_register_uri_scheme(contexte, schema.c_str(), servirRequete, &vue, nullptr);
  WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte);
  // Secure, so that the page gets Web Crypto; CORS-enabled, for the module
  // script that index.html loads with `crossorigin`.
  webkit_security_manager_register_uri_scheme_as_secure(securite, schema.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, schema.c_str());
  return contexte;
}

void ajouterScript(WebKitUserContentManager* contenu, const char* script) {
  WebKitUserScript* injecte =
      webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenu, injecte);
  webkit_user_script_unref(injecte);
}

WebKitUserContentManager* creerContenuUtilisateur(const std::string& scriptDebut, VueWebKit& vue) {
  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  // Detailed: the print announce below is another handler with replies.
  const std::string signalPont = std::string("script-message-with-reply-received::") + nomGestionnairePont;
  g_signal_connect(contenu, signalPont.c_str(), G_CALLBACK(surMessage), &vue);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      contenu, nomGestionnairePont, nullptr);
  ajouterScript(contenu, scriptDebut.c_str());

  g_signal_connect(contenu, "script-message-received::mireloPremierAffichage",
                   G_CALLBACK(surPremierAffichage), &vue);
  webkit_user_content_manager_register_script_message_handler(contenu, nomGestionnaireAffichage);
  ajouterScript(contenu, scriptPremierAffichage);

  g_signal_connect(contenu, "script-message-with-reply-received::mireloImpression",
                   G_CALLBACK(surAnnonceImpression), &vue);
  webkit_user_content_manager_register_script_message_handler_with_reply(contenu, nomGestionnaireImpression,
                                                                         nullptr);
  return contenu;
}

VueWebKit::VueWebKit(GtkContainer* conteneur, const ParametresVueWeb& parametres, VueWebHote& h)
    : hote(h), politiqueSecurite(parametres.politiqueSecurite) {
  contexte_ = creerContexteWeb(parametres, *this);
  contenu_ = creerContenuUtilisateur(parametres.scriptDebut, *this);
  vue_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_,
                                      "user-content-manager", contenu_, nullptr));
  // Without a GPU, accelerated compositing draws nothing faster and loads a software GL
  // library into the engine's processes (see platform/rendu.hpp for how this is decided).
  if (!parametres.renduMateriel) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(vue_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GdkRGBA fond{};
  if (gdk_rgba_parse(&fond, parametres.couleurFond.c_str())) webkit_web_view_set_background_color(vue_, &fond);
  g_signal_connect(vue_, "decide-policy", G_CALLBACK(surDecision), nullptr);
  g_signal_connect(vue_, "print", G_CALLBACK(surImpression), this);
  g_object_ref(vue_);  // kept until this object goes, whatever the window does first
  gtk_container_add(conteneur, GTK_WIDGET(vue_));
  gtk_widget_show(GTK_WIDGET(vue_));
  // Added after the window was shown, it does not get the keyboard on its own.
  gtk_widget_grab_focus(GTK_WIDGET(vue_));
  webkit_web_view_load_uri(vue_, parametres.adresse.c_str());
}

VueWebKit::~VueWebKit() {
  g_object_unref(vue_);
  g_object_unref(contenu_);
  g_object_unref(contexte_);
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

void VueWebKit::capturer(const std::filesystem::path& png,
                         std::function<void(const std::string& erreur)> fini) {
  webkit_web_view_get_snapshot(vue_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               surCapture, new Capture{png, std::move(fini)});
}

void VueWebKit::signaler(const std::string& evenement) {
  // Run by the engine as the user agent's own script: the page's policy does not apply.
  const std::string script = "window.dispatchEvent(new Event(" + nlohmann::json(evenement).dump() + "));";
  webkit_web_view_evaluate_javascript(vue_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

}  // namespace mirelo

extern "C" [[gnu::visibility("default")]] mirelo::VueWeb* mirelo_creer_vue_web(
    GtkContainer* conteneur, const mirelo::ParametresVueWeb& parametres, mirelo::VueWebHote& hote) {
  return new mirelo::VueWebKit(conteneur, parametres, hote);
}
