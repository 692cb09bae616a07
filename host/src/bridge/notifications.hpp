// The reminder the page asks the desktop to show: one short line of text, checked
// here, shown by whatever the window set as the context's notifier.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/commandes.hpp"

namespace mirelo {

inline constexpr std::size_t longueurMaxNotification = 200;  // characters

// Why the text cannot be shown as a notification, or nullopt when it can.
std::optional<std::string> refusTexteNotification(std::string_view texte);

ResultatCommande notifierEcheancesCommande(ContexteCommandes& ctx, const std::string& texte);

}  // namespace mirelo
