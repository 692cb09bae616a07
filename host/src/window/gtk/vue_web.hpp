// The web view of the GTK window, built as a module of its own (mirelo-vue-web) that
// the window loads once it is on screen: the program links GTK only, so the window
// shows before the web engine's libraries are loaded. The module links the web
// engine and none of the program's core: what it needs from the window, it asks
// through VueWebHote; it has one exported entry point, mirelo_creer_vue_web.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "assets/actifs.hpp"
#include "bridge/commandes.hpp"

namespace mirelo {

// The window's side. Every call comes from the main loop.
class VueWebHote {
 public:
  virtual ~VueWebHote() = default;
  // The answer to a request to the application's scheme; nullopt: 404.
  virtual std::optional<ReponseActif> servir(std::string_view uri) = 0;
  // One message posted to the bridge; `repondre` is called once, from the main loop,
  // now or later.
  virtual void recevoir(std::string message,
                        std::function<void(const ResultatCommande&)> repondre) = 0;
  // The page has drawn its first frame.
  virtual void premierAffichage() = 0;
};

struct ParametresVueWeb {
  std::filesystem::path dossierDonnees;  // web profile (IndexedDB, local storage)
  std::filesystem::path dossierCache;    // the web engine's disposable cache
  std::string adresse;                   // the page loaded first
  std::string politiqueSecurite;         // Content-Security-Policy header of every answer
  std::string couleurFond;               // drawn until the page paints
  std::string scriptDebut;               // injected at document start, before the page's scripts
  bool renduMateriel = false;            // accelerated compositing
};

// The module's side.
class VueWeb {
 public:
  virtual ~VueWeb() = default;
  // Writes a PNG of the visible page, then calls `fini` with "" or an error text.
  virtual void capturer(const std::filesystem::path& png,
                        std::function<void(const std::string& erreur)> fini) = 0;
  // Dispatches an event of this name on the page's window (a plain Event, no data).
  virtual void signaler(const std::string& evenement) = 0;
};

// The entry point: adds the web view to `conteneur`, gives it the keyboard and loads
// the page. The caller owns the returned view, which it deletes to close it.
using CreerVueWeb = VueWeb* (*)(GtkContainer* conteneur, const ParametresVueWeb& parametres, VueWebHote& hote);
inline constexpr const char* symboleCreerVueWeb = "mirelo_creer_vue_web";
inline constexpr const char* fichierModuleVueWeb = "mirelo-vue-web.so";

}  // namespace mirelo
