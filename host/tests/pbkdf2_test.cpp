// PBKDF2-HMAC-SHA-256 of the PIN check against digests computed by python3's hashlib
// (one of them also in RFC 7914) and against libcrypto's own PKCS5_PBKDF2_HMAC.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <openssl/evp.h>
#endif

#include <random>
#include <string>

#include "bridge/commandes.hpp"
#include "bridge/pbkdf2.hpp"

namespace mirelo {
namespace {

using nlohmann::json;

// One known answer: the secret, the salt in hex, the iteration count and the 32-byte digest in
// hex.
struct Vecteur {
  std::string secret;
  const char* selHex;
  int iterations;
  const char* attendu;  // hashlib.pbkdf2_hmac('sha256', secret, bytes.fromhex(sel), iterations, 32).hex()
};

// Keys of 64 and 65 bytes: the first is padded, the second hashed first (RFC 2104).
const Vecteur vecteurs[] = {
    {"739418", "00112233445566778899aabbccddeeff", 600'000,
     "e7c93957965b2adaa35cacb3972803117b9946dce74c232bb43c1a873107ec7e"},
    {"passwd", "73616c74", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
    {"", "", 1, "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad"},
    {"Mot de passe é|ñ", "ffee", 1000, "d79ceb53b1930a4f450ab4edd7b698f3d791d79173aaff99e82074b96f8a614e"},
    {std::string(64, 'k'), "0a0b", 3, "a99abe406e127c367167e044610232240684ca5293dd1b9b9a4aeac6f850044f"},
    {std::string(65, 'k'), "0a0b", 3, "1dd12792861f38ec9b57f7049368ba61b0034ba7b5e0f2be54a850c1bc1fac17"},
    {[] {
       std::string e;
       for (int i = 0; i < 40; ++i) e += "é";
       return e;
     }(),
     "ABCDEF", 2, "0692ac38a942782c337fc0dabb1d5a4a14e0446d4deef26166c97044c2a82ce6"},
};

// Goes through the command layer: invoquer parses the JSON arguments and returns the digest as
// lower-case hex in r.valeur, or an error text.
TEST(Pbkdf2, CommandeDonneLesEmpreintesDeHashlib) {
  ContexteCommandes ctx;
  for (const auto& v : vecteurs) {
    const auto r = invoquer("pbkdf2_sha256", {{"secret", v.secret}, {"selHex", v.selHex}, {"iterations", v.iterations}}, ctx);
    ASSERT_TRUE(r.ok) << r.erreur;
    EXPECT_EQ(r.valeur, v.attendu) << v.secret << " " << v.iterations;
  }
}

// Random secrets and salts around the block sizes, few iterations: the same bytes as
// libcrypto's reference derivation.
TEST(Pbkdf2, CommeLaDerivationDeLibcrypto) {
#ifdef _WIN32
  GTEST_SKIP() << "no libcrypto on Windows; the system's derivation is checked against hashlib's digests";
#else
  // A fixed seed makes the 300 random cases the same on every run.
  std::mt19937 alea(20261214);
  for (int n = 0; n < 300; ++n) {
    // Lengths from 0 to 149 bytes cover empty input and both sides of the 64-byte HMAC block.
    std::string secret(alea() % 150, '\0'), sel(alea() % 150, '\0');
    for (char& c : secret) c = static_cast<char>(alea());
    for (char& c : sel) c = static_cast<char>(alea());
    // 1 to 20 iterations keep 300 derivations quick.
    const auto iterations = 1 + alea() % 20;
    unsigned char attendu[32];
    // PKCS5_PBKDF2_HMAC returns 1 on success; its 32 bytes are the expected digest.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                                reinterpret_cast<const unsigned char*>(sel.data()), static_cast<int>(sel.size()),
                                static_cast<int>(iterations), EVP_sha256(), sizeof attendu, attendu),
              1);
    const auto obtenu = pbkdf2HmacSha256(secret, sel, iterations);
    EXPECT_EQ(std::string(obtenu.begin(), obtenu.end()), std::string(attendu, attendu + sizeof attendu))
        << "secret " << secret.size() << " sel " << sel.size() << " iterations " << iterations;
  }
#endif
}

TEST(Pbkdf2, ArgumentsRefuses) {
  // The expected error texts must match exactly.
  const std::string invalide = "Commande pbkdf2_sha256 : argument « iterations » manquant ou invalide";
  const std::string bornes = "Commande pbkdf2_sha256 : nombre d'itérations hors limites (1 à 10 000 000)";
  const std::string sel = "Commande pbkdf2_sha256 : sel hexadécimal invalide";
  struct Cas {
    json args;
    std::string erreur;
  };
  const json base = {{"secret", "739418"}, {"selHex", "00ff"}, {"iterations", 1}};
  // Copies the valid base arguments and replaces one of them.
  auto avec = [&](const char* cle, json valeur) {
    json a = base;
    a[cle] = std::move(valeur);
    return a;
  };
  // 4294967295 is still read as a count and fails the 1 to 10,000,000 range; 4294967296,
  // negatives, fractions and strings fail parsing. The salt must be even-length hex with no spaces
  // and at most 2048 digits; the secret must be a string of at most 65,536 bytes.
  const Cas cas[] = {
      {avec("iterations", 0), bornes},
      {avec("iterations", 10'000'001), bornes},
      {avec("iterations", 4294967295), bornes},
      {avec("iterations", 4294967296), invalide},
      {avec("iterations", -1), invalide},
      {avec("iterations", 1.5), invalide},
      {avec("iterations", "600000"), invalide},
      {avec("selHex", "0"), sel},
      {avec("selHex", "0g"), sel},
      {avec("selHex", " 00"), sel},
      {avec("selHex", std::string(2050, 'a')), sel},
      {avec("secret", std::string(65'537, 'x')), "Commande pbkdf2_sha256 : secret trop long"},
      {avec("secret", 739418), "Commande pbkdf2_sha256 : argument « secret » manquant ou invalide"},
  };
  ContexteCommandes ctx;
  for (const auto& c : cas) {
    const auto r = invoquer("pbkdf2_sha256", c.args, ctx);
    EXPECT_FALSE(r.ok) << c.args.dump().substr(0, 80);
    EXPECT_EQ(r.erreur, c.erreur) << c.args.dump().substr(0, 80);
  }
  // The largest accepted sizes still derive.
  EXPECT_TRUE(invoquer("pbkdf2_sha256", avec("selHex", std::string(2048, 'a')), ctx).ok);
  EXPECT_TRUE(invoquer("pbkdf2_sha256", avec("secret", std::string(65'536, 'x')), ctx).ok);
}

}  // namespace
}  // namespace mirelo
