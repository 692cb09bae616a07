// System notifications of the GTK window, through GLib's GNotification: the desktop's
// own notification service (org.gtk.Notifications where the desktop offers it, else
// org.freedesktop.Notifications). The window is a plain GTK window, so a GApplication
// with the application's id is made for the notifications alone, registered on the
// session bus at the first one (start-up waits on no bus call).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

namespace mirelo {

// The action a click on the notification activates ("app." + this name).
inline constexpr const char* actionOuvrirAccueil = "ouvrir-accueil";

class NotificationsGtk {
 public:
  // `surClic`: called from the main loop when the user clicks a notification.
  NotificationsGtk(std::string identifiant, std::string titre, std::function<void()> surClic);
  ~NotificationsGtk();
  NotificationsGtk(const NotificationsGtk&) = delete;
  NotificationsGtk& operator=(const NotificationsGtk&) = delete;

  // Shows `texte`, replacing the previous notification; nullopt once handed to the
  // service, else why not. From the main loop.
  std::optional<std::string> envoyer(const std::string& texte);

 private:
  std::optional<std::string> enregistrer();

  std::string identifiant_;
  std::string titre_;
  std::function<void()> surClic_;
  GApplication* application_ = nullptr;
};

}  // namespace mirelo
