// The window on Linux: a GTK window that shows the application's name on its
// background colour at once, then holds the web view, which a module of its own
// (vue_web.hpp) brings in once the window is on screen.
#include <gtk/gtk.h>
#include <openssl/crypto.h>
#include <stdlib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dossiers.hpp"
#include "platform/module.hpp"
#include "platform/rendu.hpp"
#include "window/fenetre.hpp"
#include "window/gtk/notifications_gtk.hpp"
#include "window/gtk/vue_web.hpp"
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

struct EtatFenetre final : ControleFenetre, VueWebHote {
  const ContexteApplication& application;
  ContexteCommandes& commandes;
  const OptionsFenetre& options;
  std::filesystem::path module;  // the web view's
  bool renduMateriel = false;
  GMainLoop* boucle = nullptr;
  GtkWidget* fenetre = nullptr;        // null once destroyed
  GtkWidget* superposition = nullptr;  // the web view, and the waiting screen above it at first
  GtkWidget* attente = nullptr;        // null once the page has painted
  GtkWidget* texteAttente = nullptr;   // the name on the waiting screen, or why the view failed
  std::unique_ptr<VueWeb> vue;         // created once the window is on screen
  std::unique_ptr<NotificationsGtk> notifications;
  std::optional<std::string> erreur;   // why the web view could not start
  bool vueDemandee = false;           // on the first map
  FileTravaux commandesOuverture;
  FileTravaux commandesCalcul;
  FileTravaux commandesWifi;  // last three: joined before the rest goes

  EtatFenetre(const ContexteApplication& a, ContexteCommandes& c, const OptionsFenetre& o)
      : application(a), commandes(c), options(o) {}

  void capturer(const std::filesystem::path& png,
                std::function<void(const std::string&)> fini) override {
    if (vue) vue->capturer(png, std::move(fini));
    else fini("aucune page affichée");
  }
  void fermer() override { g_main_loop_quit(boucle); }

  std::optional<ReponseActif> servir(std::string_view uri) override {
    const auto chemin = cheminDemande(uri);
    return chemin ? servirSchema(application.actifs, *chemin) : std::nullopt;
  }
  void recevoir(std::string message, std::function<void(const ResultatCommande&)> repondre) override;
  void premierAffichage() override {
    if (attente == nullptr) return;
    gtk_widget_destroy(attente);
    attente = nullptr;
    texteAttente = nullptr;
  }
};

ResultatCommande executerMessage(const std::string& message, EtatFenetre& etat) {
  try {
    return traiterMessagePont(message, etat.commandes, etat.options, etat);
  } catch (const std::exception& e) {  // no exception may unwind through the web engine
    return ResultatCommande::echec(e.what());
  }
}

// A reply prepared on another thread and sent from the main loop.
struct ReponseDifferee {
  std::function<void(const ResultatCommande&)> repondre;
  ResultatCommande resultat;
};

// One call from the page. A LAN command may wait on the LAN server's lock: it runs on
// the window's LAN thread; the PIN derivation and the openings (which wait for the
// opener's verdict) run on threads of their own; all are answered from the main loop
// when done. Any other is answered at once.
void EtatFenetre::recevoir(std::string message, std::function<void(const ResultatCommande&)> repondre) {
  const bool calcul = estCommandeCalcul(message);
  FileTravaux* file = calcul                          ? &commandesCalcul
                      : estCommandeWifi(message)      ? &commandesWifi
                      : estCommandeOuverture(message) ? &commandesOuverture
                                                      : nullptr;
  if (file == nullptr) {
    repondre(executerMessage(message, *this));
    return;
  }
  auto* differee = new ReponseDifferee{std::move(repondre), ResultatCommande::echec("")};
  file->ajouter([this, differee, calcul, message = std::move(message)]() mutable {
    differee->resultat = executerMessage(message, *this);
    if (calcul) OPENSSL_cleanse(message.data(), message.size());  // it holds the secret
    g_idle_add(
        [](gpointer d) -> gboolean {
          std::unique_ptr<ReponseDifferee> r(static_cast<ReponseDifferee*>(d));
          r->repondre(r->resultat);
          return G_SOURCE_REMOVE;
        },
        differee);
  });
}

// The application's name on its background colour, shown from the first frame
// while the web engine starts its processes and the page loads. `texte`: its label.
GtkWidget* creerEcranAttente(const ConfigurationFenetre& config, GtkWidget*& texte) {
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
  texte = gtk_label_new(config.titre.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(texte), TRUE);
  gtk_label_set_justify(GTK_LABEL(texte), GTK_JUSTIFY_CENTER);
  gtk_widget_set_vexpand(texte, TRUE);
  // Shown once the window is on screen: the first text drawn starts the fonts (tens of ms).
  gtk_widget_set_no_show_all(texte, TRUE);
  gtk_container_add(GTK_CONTAINER(attente), texte);
  return attente;
}

// Where the web view's module lies: beside the executable (build folder, Windows),
// else where the package installs it (MIRELO_DOSSIER_MODULES, from the executable's bin/).
std::filesystem::path cheminModuleVueWeb() {
  const std::filesystem::path dossier = plateforme::dossierExecutable();
  std::error_code erreur;
  if (std::filesystem::exists(dossier / fichierModuleVueWeb, erreur)) return dossier / fichierModuleVueWeb;
  return dossier.parent_path() / MIRELO_DOSSIER_MODULES / fichierModuleVueWeb;
}

// Loads the web view's module, creates the view under the waiting screen and loads the
// page; when the module cannot be loaded, the waiting screen says so and the window
// stays until closed. The module is loaded on the main thread: loaded from a thread
// of its own while GTK started, the web engine left the page without answers.
gboolean creerVue(gpointer donnees) {
  auto& etat = *static_cast<EtatFenetre*>(donnees);
  if (etat.fenetre == nullptr) return G_SOURCE_REMOVE;  // closed meanwhile
  const plateforme::SymboleModule module = plateforme::chargerSymboleModule(etat.module, symboleCreerVueWeb);
  if (module.adresse == nullptr) {
    etat.erreur = "le module d'affichage des pages n'a pas pu être chargé (" + module.erreur +
                  "). Réinstallez l'application.";
    gtk_label_set_text(GTK_LABEL(etat.texteAttente), ("Erreur au démarrage : " + *etat.erreur).c_str());
    return G_SOURCE_REMOVE;
  }
  const ParametresVueWeb parametres{
      .dossierDonnees = plateforme::dossierDonneesApplication() / etat.application.nomProduit /
                        etat.application.identifiant,
      .dossierCache = plateforme::dossierCache() / etat.application.nomProduit / etat.application.identifiant,
      .adresse = adresseApp(etat.application.fenetre.contenu),
      .politiqueSecurite = etat.application.politiqueSecurite,
      .couleurFond = etat.application.fenetre.couleurFond,
      .scriptDebut = etat.options.scriptSupplementaire.empty()
                         ? scriptPont()
                         : scriptPont() + "\n" + etat.options.scriptSupplementaire,
      .renduMateriel = etat.renduMateriel};
  const auto creer = reinterpret_cast<CreerVueWeb>(module.adresse);
  etat.vue.reset(creer(GTK_CONTAINER(etat.superposition), parametres, etat));
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<std::string> lancerFenetre(const ContexteApplication& application,
                                         ContexteCommandes& commandes,
                                         const OptionsFenetre& options) {
  EtatFenetre etat(application, commandes, options);
  etat.module = options.moduleVueWeb.empty() ? cheminModuleVueWeb() : options.moduleVueWeb;

  // Without GPU rendering nothing in the window draws with OpenGL: GDK then need not
  // choose its visuals through GLX, which loads the software GL driver (and its LLVM)
  // into this process at gtk_init: 100–250 ms of start here. Only gtk_init reads the
  // variable; a value the user set is kept.
  etat.renduMateriel = plateforme::renduMateriel();
  const bool sansGl = !etat.renduMateriel && getenv("GDK_GL") == nullptr;
  if (sansGl) setenv("GDK_GL", "disable", 0);
  // Nor need the web engine look for GPU buffer sharing before it starts its page process:
  // that look loads the same driver into this process, 70-150 ms before the page starts.
  // Read when the first page process starts, so it stays set (set here, before any thread
  // that could read the environment); a program opened later only gets it on a machine
  // where it has no GPU to share buffers with either.
  if (!etat.renduMateriel) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  // The desktop groups the window under the application's id (X11 WM_CLASS, Wayland
  // app id), the id its menu entry and icons are named after, not the binary's name.
  g_set_prgname(application.identifiant.c_str());
  const bool affichage = gtk_init_check(nullptr, nullptr);
  if (sansGl) unsetenv("GDK_GL");  // the web engine's processes and opened programs do not get it
  if (!affichage) return "affichage graphique indisponible (aucun serveur d'affichage joignable)";
  gdk_set_program_class(application.identifiant.c_str());

  const ConfigurationFenetre& config = application.fenetre;
  etat.fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(etat.fenetre), config.titre.c_str());
  gtk_window_set_role(GTK_WINDOW(etat.fenetre), config.etiquette.c_str());
  gtk_window_set_default_size(GTK_WINDOW(etat.fenetre), config.largeur, config.hauteur);
  etat.superposition = gtk_overlay_new();
  gtk_widget_set_size_request(etat.superposition, config.largeurMin, config.hauteurMin);
  etat.attente = creerEcranAttente(config, etat.texteAttente);
  gtk_overlay_add_overlay(GTK_OVERLAY(etat.superposition), etat.attente);
  gtk_container_add(GTK_CONTAINER(etat.fenetre), etat.superposition);

  // A click on a reminder brings the window to the front on the dashboard.
  etat.notifications = std::make_unique<NotificationsGtk>(
      application.identifiant, config.titre, [&etat] {
        if (etat.fenetre != nullptr) gtk_window_present_with_time(GTK_WINDOW(etat.fenetre), GDK_CURRENT_TIME);
        if (etat.vue) etat.vue->signaler(evenementOuvrirAccueil);
      });
  commandes.notifier = [&etat](const std::string& texte) { return etat.notifications->envoyer(texte); };

  etat.boucle = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(etat.fenetre, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer donnees) {
                     auto* e = static_cast<EtatFenetre*>(donnees);
                     e->fenetre = nullptr;
                     g_main_loop_quit(e->boucle);
                   }),
                   &etat);
  // Once the window is on screen: the application's name, then, once that is drawn (an
  // idle callback runs after GTK's redraw), the web view.
  g_signal_connect(etat.fenetre, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer donnees) {
                     auto* e = static_cast<EtatFenetre*>(donnees);
                     if (e->vueDemandee) return FALSE;  // mapped again after being hidden
                     e->vueDemandee = true;
                     if (e->options.surFenetreAffichee) e->options.surFenetreAffichee();
                     gtk_widget_show(e->texteAttente);
                     // Set once on screen: finding it loads the icon themes (about 10 ms).
                     gtk_window_set_default_icon_name(e->application.identifiant.c_str());
                     gtk_window_set_icon_name(GTK_WINDOW(e->fenetre), e->application.identifiant.c_str());
                     g_idle_add(creerVue, e);
                     return FALSE;
                   }),
                   &etat);
  gtk_widget_show_all(etat.fenetre);
  g_main_loop_run(etat.boucle);

  commandes.notifier = nullptr;
  if (etat.fenetre != nullptr) gtk_widget_destroy(etat.fenetre);
  etat.vue.reset();
  g_main_loop_unref(etat.boucle);
  return etat.erreur;
}

}  // namespace mirelo
