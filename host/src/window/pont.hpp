// The page side and the host side of the command bridge, apart from the web view.
//
// The page calls `window.__MIRELO__.core.invoke(cmd, args)`, which returns a
// Promise: it resolves with the command's JSON value, or rejects with an Error
// whose `message` is the command's French error text, exactly.
#pragma once

#include <string>
#include <string_view>

#include "bridge/commandes.hpp"
#include "window/fenetre.hpp"

namespace mirelo {

// Name of the web view's message handler the page script posts to.
inline constexpr const char* nomGestionnairePont = "mirelo";

// Script injected at document start that defines `window.__MIRELO__`. It posts the
// JSON text {"cmd": …, "args": {…}} and parses the JSON text it gets back.
std::string scriptPont();

// True when the message, as the page script writes it, calls a LAN command: those wait
// on the LAN server's lock, so the window runs them away from its main loop.
bool estCommandeWifi(std::string_view message);

// True when the message calls a command that computes for tens of milliseconds (the PIN
// derivation): the window runs it away from its main loop, which keeps drawing meanwhile.
// Its message holds a secret: the window wipes the text once answered.
bool estCommandeCalcul(std::string_view message);

// True when the message calls a command that waits on the opener's verdict (opening a file
// or a link) for up to a few seconds: the window runs it away from its main loop.
bool estCommandeOuverture(std::string_view message);

// Runs one message posted by the page: a test-only command when one has that
// name, else the command table. The value is sent back as JSON text.
ResultatCommande traiterMessagePont(std::string_view message, ContexteCommandes& commandes,
                                    const OptionsFenetre& options, ControleFenetre& fenetre);

}  // namespace mirelo
