// Linux: getrandom(2), which blocks only until the kernel's pool is first seeded.
#ifndef _WIN32

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "platform/aleatoire.hpp"

namespace mirelo::plateforme {

std::optional<std::string> remplirAleatoire(std::span<unsigned char> octets) {
  std::size_t lus = 0;
  while (lus < octets.size()) {
    const ssize_t n = getrandom(octets.data() + lus, octets.size() - lus, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::generic_category().message(errno);
    }
    lus += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace mirelo::plateforme

#endif
