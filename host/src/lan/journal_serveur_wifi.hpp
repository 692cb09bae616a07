// What the LAN server refused or did that the owner should be able to see: the last
// events kept in memory only, with nothing secret in them (no digest, no token).
// It has a lock of its own, so that any thread notes an event without the state lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace mirelo {

struct EvenementServeurWifi {
  std::uint64_t horodatage_ms = 0;  // ms since 1970-01-01 UTC
  std::string type;                 // "blocage", "saturation", "indisponible", "revocation", "demarrage", "arret"
  std::string adresse;              // the peer's address, "" when none
  std::string compte;               // the account's identifier, "" when none
  std::string detail;               // a short French text for the owner
};

class JournalServeurWifi {
 public:
  static constexpr std::size_t CAPACITE = 200;

  void noter(EvenementServeurWifi evenement);
  // Oldest first.
  std::vector<EvenementServeurWifi> lire() const;

 private:
  mutable std::mutex verrou_;
  std::deque<EvenementServeurWifi> evenements_;
};

}  // namespace mirelo
