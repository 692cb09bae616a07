// Windows: BCryptGenRandom with the system-preferred generator.
#ifdef _WIN32

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <limits>

#include "platform/aleatoire.hpp"

namespace mirelo::plateforme {

std::optional<std::string> remplirAleatoire(std::span<unsigned char> octets) {
  // BCryptGenRandom takes its length as a ULONG, so a larger span cannot be passed whole.
  if (octets.size() > std::numeric_limits<ULONG>::max()) return std::string("demande trop grande");
  // A null algorithm handle together with this flag selects the system-preferred generator.
  const NTSTATUS statut = BCryptGenRandom(nullptr, octets.data(), static_cast<ULONG>(octets.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // A negative NTSTATUS is an error; zero and positive values are success.
  if (statut < 0) {
    char texte[40];
    // The status is shown as eight hex digits, which fits well within 40 characters.
    std::snprintf(texte, sizeof texte, "BCryptGenRandom 0x%08lx", static_cast<unsigned long>(statut));
    return std::string(texte);
  }
  return std::nullopt;
}

}  // namespace mirelo::plateforme

#endif
