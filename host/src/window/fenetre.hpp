// The window adapter: one window whose whole content is the page served from the
// asset table, and the bridge through which the page invokes host commands.
// One implementation per platform (gtk/ today).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/commandes.hpp"
#include "window/contexte_application.hpp"

namespace mirelo {

// What a test-only command may do with the running window.
class ControleFenetre {
 public:
  virtual ~ControleFenetre() = default;
  // Writes a PNG of the visible page, then calls `fini` with "" or an error text.
  virtual void capturer(const std::filesystem::path& png,
                        std::function<void(const std::string& erreur)> fini) = 0;
  // Ends the event loop: lancerFenetre() then returns.
  virtual void fermer() = 0;
};

// The page's window receives this event when the user clicks a reminder: it shows the dashboard.
inline constexpr const char* evenementOuvrirAccueil = "mirelo-ouvrir-accueil";

using CommandeEssai =
    std::function<ResultatCommande(const nlohmann::json& args, ControleFenetre& fenetre)>;

// Only tests set these; the application runs with the defaults.
struct OptionsFenetre {
  std::string scriptSupplementaire;  // injected at document start, after the bridge
  std::map<std::string, CommandeEssai, std::less<>> commandesEssai;  // looked up first
  std::function<void()> surFenetreAffichee;  // called once the window is mapped
  std::filesystem::path moduleVueWeb;  // the web view's module; empty: the program's own
};

// Shows the window and runs the event loop on the calling thread until the
// window is closed. nullopt on a normal end, else why the window could not start.
std::optional<std::string> lancerFenetre(const ContexteApplication& application,
                                         ContexteCommandes& commandes,
                                         const OptionsFenetre& options = {});

}  // namespace mirelo
