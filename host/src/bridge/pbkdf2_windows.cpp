// Windows: PBKDF2 through the system's BCrypt provider (there is no OpenSSL to link).
#ifdef _WIN32

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "bridge/pbkdf2.hpp"

namespace mirelo {

std::array<unsigned char, 32> pbkdf2HmacSha256(std::string_view secret, std::string_view sel,
                                               std::uint32_t iterations) {
  // The provider is opened once: opening one costs more than a short derivation.
  static const BCRYPT_ALG_HANDLE algorithme = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) < 0)
      return BCRYPT_ALG_HANDLE{};
    return h;
  }();
  std::array<unsigned char, 32> cle{};
  // An empty secret or salt is passed as a valid pointer with length 0.
  unsigned char vide = 0;
  auto* octetsSecret = secret.empty() ? &vide : reinterpret_cast<PUCHAR>(const_cast<char*>(secret.data()));
  auto* octetsSel = sel.empty() ? &vide : reinterpret_cast<PUCHAR>(const_cast<char*>(sel.data()));
  if (algorithme == nullptr ||
      BCryptDeriveKeyPBKDF2(algorithme, octetsSecret, static_cast<ULONG>(secret.size()), octetsSel,
                            static_cast<ULONG>(sel.size()), iterations, cle.data(), static_cast<ULONG>(cle.size()),
                            0) < 0)
    throw std::runtime_error("BCryptDeriveKeyPBKDF2 indisponible");
  return cle;
}

}  // namespace mirelo

#endif
