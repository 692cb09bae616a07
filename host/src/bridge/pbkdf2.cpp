// SHA256_CTX is deprecated in OpenSSL 3 but kept; its plain-struct copies are what make
// this fast. PKCS5_PBKDF2_HMAC (and EVP context copies) set up a provider context for
// each of the 2 × 600,000 hashes and take about twice the time.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "bridge/pbkdf2.hpp"

#ifndef _WIN32
#include <openssl/crypto.h>
#include <openssl/sha.h>
#endif

#include <cstring>
#include <string>

namespace mirelo {

#ifndef _WIN32  // Windows derives through BCrypt (pbkdf2_windows.cpp)
namespace {

constexpr std::size_t taille = SHA256_DIGEST_LENGTH;

// The inner and outer hash states after the key's padded block (RFC 2104).
struct CleHmac {
  SHA256_CTX interne;
  SHA256_CTX externe;

  explicit CleHmac(std::string_view secret) {
    unsigned char bloc[SHA256_CBLOCK] = {};
    if (secret.size() > sizeof bloc) {
      SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), bloc);
    } else {
      std::memcpy(bloc, secret.data(), secret.size());
    }
    unsigned char pad[SHA256_CBLOCK];
    for (std::size_t i = 0; i < sizeof bloc; ++i) pad[i] = bloc[i] ^ 0x36;
    SHA256_Init(&interne);
    SHA256_Update(&interne, pad, sizeof pad);
    for (std::size_t i = 0; i < sizeof bloc; ++i) pad[i] = bloc[i] ^ 0x5c;
    SHA256_Init(&externe);
    SHA256_Update(&externe, pad, sizeof pad);
    OPENSSL_cleanse(bloc, sizeof bloc);
    OPENSSL_cleanse(pad, sizeof pad);
  }
  ~CleHmac() {
    OPENSSL_cleanse(&interne, sizeof interne);
    OPENSSL_cleanse(&externe, sizeof externe);
  }

  // HMAC of the message given in two parts; `sortie` may alias them.
  void calculer(const void* a, std::size_t na, const void* b, std::size_t nb, unsigned char* sortie) const {
    SHA256_CTX c = interne;
    SHA256_Update(&c, a, na);
    SHA256_Update(&c, b, nb);
    SHA256_Final(sortie, &c);
    c = externe;
    SHA256_Update(&c, sortie, taille);
    SHA256_Final(sortie, &c);
    OPENSSL_cleanse(&c, sizeof c);
  }
};

}  // namespace

std::array<unsigned char, 32> pbkdf2HmacSha256(std::string_view secret, std::string_view sel,
                                               std::uint32_t iterations) {
  const CleHmac cle(secret);
  const unsigned char bloc1[4] = {0, 0, 0, 1};  // the derived key is one block long
  std::array<unsigned char, taille> u{};
  cle.calculer(sel.data(), sel.size(), bloc1, sizeof bloc1, u.data());
  std::array<unsigned char, taille> resultat = u;
  for (std::uint32_t i = 1; i < iterations; ++i) {
    cle.calculer(u.data(), u.size(), nullptr, 0, u.data());
    for (std::size_t j = 0; j < taille; ++j) resultat[j] ^= u[j];
  }
  return resultat;
}
#endif

namespace {

int valeurHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string erreur(std::string_view texte) { return "Commande pbkdf2_sha256 : " + std::string(texte); }

}  // namespace

ResultatCommande pbkdf2Sha256Commande(std::string_view secret, std::string_view selHex, std::uint64_t iterations) {
  if (iterations < 1 || iterations > iterationsPbkdf2Max)
    return ResultatCommande::echec(erreur("nombre d'itérations hors limites (1 à 10 000 000)"));
  if (secret.size() > longueurSecretMax) return ResultatCommande::echec(erreur("secret trop long"));
  if (selHex.size() % 2 != 0 || selHex.size() > 2 * longueurSelMax)
    return ResultatCommande::echec(erreur("sel hexadécimal invalide"));
  std::string sel(selHex.size() / 2, '\0');
  for (std::size_t i = 0; i < sel.size(); ++i) {
    const int fort = valeurHex(selHex[2 * i]);
    const int faible = valeurHex(selHex[2 * i + 1]);
    if (fort < 0 || faible < 0) return ResultatCommande::echec(erreur("sel hexadécimal invalide"));
    sel[i] = static_cast<char>(fort * 16 + faible);
  }

  static constexpr char chiffres[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char o : pbkdf2HmacSha256(secret, sel, static_cast<std::uint32_t>(iterations))) {
    hex += chiffres[o >> 4];
    hex += chiffres[o & 0x0f];
  }
  return ResultatCommande::succes(std::move(hex));
}

}  // namespace mirelo
