// The application in a browser's application window instead of the system web view
// (always on Windows, `--navigateur` on Linux): a local server on 127.0.0.1 gives the
// browser the embedded UI and the host's commands (reponses_navigateur.hpp), the
// browser runs on a profile of its own under the application data folder, and the
// program ends when the browser ends. The LAN server runs as with the window.
//
// Without the system web view, two things of the window are not there: the desktop's
// reminder notifications (the command answers that they are unavailable; the dashboard
// still lists what is due) and bringing the window forward on a reminder's click.
// Printing goes through the browser's own print preview.
#pragma once

#include <optional>
#include <string>

#include "bridge/commandes.hpp"
#include "window/contexte_application.hpp"

namespace mirelo::navigateur {

struct FinNavigateur {
  std::optional<std::string> erreur;  // why it could not start, in French (the port taken, no browser, …)
  int codeNavigateur = 0;             // the browser's exit code once it ended (-1: stopped by a signal)
};

// Runs until the browser ends.
FinNavigateur lancerNavigateur(const ContexteApplication& application, ContexteCommandes& commandes);

}  // namespace mirelo::navigateur
