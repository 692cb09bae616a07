// Start-up: build the shared LAN server state, build the application context on
// a thread with a large stack, then run the window until it is closed.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "assets/actifs.hpp"
#include "bridge/commandes.hpp"
#include "lan/etat_serveur_wifi.hpp"
#include "window/contexte_application.hpp"
#include "window/fenetre.hpp"
#include "window/fil_pile.hpp"

namespace {

[[noreturn]] void arretFatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

}  // namespace

int main() {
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

  if (const auto erreur = mirelo::lancerFenetre(*application, commandes))
    arretFatal("Erreur au démarrage de l'application MIRELO: " + *erreur);
  return EXIT_SUCCESS;
}
