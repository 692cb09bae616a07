/*
 * Sends desktop notifications through a GApplication that is registered lazily on the first send.
 * envoyer registers when needed, then posts a notification whose click activates
 * app.ouvrir-accueil, and that action calls the stored click callback. A failed registration is
 * reported and tried again on the next send.
 */
#include "window/gtk/notifications_gtk.hpp"

namespace mirelo {

namespace {

constexpr const char* idNotification = "echeances";  // one at a time: the next replaces it

// Takes ownership of the error: it is freed once its text is copied, so the caller must not use it
// afterwards.
std::string messageErreur(GError* erreur) {
  std::string texte = erreur != nullptr ? erreur->message : "raison inconnue";
  g_clear_error(&erreur);
  return texte;
}

}  // namespace

NotificationsGtk::NotificationsGtk(std::string identifiant, std::string titre, std::function<void()> surClic)
    : identifiant_(std::move(identifiant)), titre_(std::move(titre)), surClic_(std::move(surClic)) {}

NotificationsGtk::~NotificationsGtk() {
  if (application_ != nullptr) g_object_unref(application_);
}

std::optional<std::string> NotificationsGtk::enregistrer() {
  if (!g_application_id_is_valid(identifiant_.c_str())) return "identifiant d'application invalide";
  // Unique: the desktop's service activates the click's action through the id's bus name.
  application_ = g_application_new(identifiant_.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GSimpleAction* action = g_simple_action_new(actionOuvrirAccueil, nullptr);
  // The handler receives the address of the member surClic_, which stays valid for as long as this
  // object lives.
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer donnees) {
                     (*static_cast<std::function<void()>*>(donnees))();
                   }),
                   &surClic_);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
  g_object_unref(action);

  GError* erreur = nullptr;
  const bool enregistree = g_application_register(application_, nullptr, &erreur);
  std::optional<std::string> refus;
  if (!enregistree) refus = "enregistrement impossible (" + messageErreur(erreur) + ")";
  else if (g_application_get_is_remote(application_)) refus = "l'application est déjà ouverte dans une autre fenêtre";
  else if (g_application_get_dbus_connection(application_) == nullptr) refus = "aucun bus de session";
  // Any refusal drops the application, so the next envoyer registers again from scratch.
  if (refus) {
    g_clear_object(&application_);
    return refus;
  }
  return std::nullopt;
}

std::optional<std::string> NotificationsGtk::envoyer(const std::string& texte) {
  if (application_ == nullptr) {
    if (const auto refus = enregistrer()) return "Notifications du bureau indisponibles : " + *refus;
  }
  GNotification* notification = g_notification_new(titre_.c_str());
  g_notification_set_body(notification, texte.c_str());
  GIcon* icone = g_themed_icon_new(identifiant_.c_str());
  g_notification_set_icon(notification, icone);
  g_object_unref(icone);
  // The "app." prefix names the action in the GApplication's own action map, the one added in
  // enregistrer.
  g_notification_set_default_action(notification, (std::string("app.") + actionOuvrirAccueil).c_str());
  g_application_send_notification(application_, idNotification, notification);
  g_object_unref(notification);
  return std::nullopt;
}

}  // namespace mirelo
