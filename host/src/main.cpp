// Start-up: build the shared LAN server state, build the application context on
// a thread with a large stack, then run the window until it is closed. On Windows,
// and on Linux with --navigateur, the window is a browser's application window.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "assets/actifs.hpp"
#include "bridge/commandes.hpp"
#include "lan/etat_serveur_wifi.hpp"
#include "platform/processus.hpp"
#include "window/contexte_application.hpp"
#include "window/fil_pile.hpp"
#include "window/navigateur/fenetre_navigateur.hpp"
#ifndef _WIN32
#include "window/fenetre.hpp"
#endif

namespace {

[[noreturn]] void arretFatal(const std::string& message) {
  mirelo::plateforme::signalerErreurDemarrage("MIRELO Cap Solveo", message);
  std::exit(EXIT_FAILURE);
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  mirelo::ContexteCommandes commandes{.runtime = mirelo::RuntimeWifi{},
                                      .actifs = mirelo::tableActifsEmbarquee()};

  // The context is built on its own thread so that its size never depends on
  // the main thread's stack limit.
  constexpr std::size_t taillePile = 8 * 1024 * 1024;
  std::optional<mirelo::ContexteApplication> application;
  const bool lance = mirelo::executerSurFilAvecPile(taillePile, [&] {
    try {
      application = mirelo::construireContexteApplication(commandes.actifs);
    } catch (...) {
      application.reset();
    }
  });
  if (!lance) arretFatal("unable to create thread with 8MiB stack");
  if (!application) arretFatal("the generated application context failed during its creation");

#ifndef _WIN32
  if (argc != 2 || std::string_view(argv[1]) != "--navigateur") {
    if (const auto erreur = mirelo::lancerFenetre(*application, commandes))
      arretFatal("Erreur au démarrage de l'application MIRELO: " + *erreur);
    return EXIT_SUCCESS;
  }
#endif
  // On Windows always (no system web view here yet): the system's Edge shows the page.
  const auto fin = mirelo::navigateur::lancerNavigateur(*application, commandes);
  if (fin.erreur) arretFatal("Erreur au démarrage de l'application MIRELO: " + *fin.erreur);
  // A browser that failed (it says why itself) is not reported as a success.
  return fin.codeNavigateur == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
