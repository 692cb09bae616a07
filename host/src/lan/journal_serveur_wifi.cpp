/*
 * Keeps the last CAPACITE events under its own lock: noting a new one when full drops the oldest,
 * and reading copies them oldest first.
 */
#include "lan/journal_serveur_wifi.hpp"

#include <utility>

namespace mirelo {

void JournalServeurWifi::noter(EvenementServeurWifi evenement) {
  std::lock_guard verrou(verrou_);
  if (evenements_.size() == CAPACITE) evenements_.pop_front();
  evenements_.push_back(std::move(evenement));
}

std::vector<EvenementServeurWifi> JournalServeurWifi::lire() const {
  std::lock_guard verrou(verrou_);
  return {evenements_.begin(), evenements_.end()};
}

}  // namespace mirelo
