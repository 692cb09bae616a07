// SHA-256 against the FIPS 180 examples and digests computed by python3's hashlib.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "lan/sha256.hpp"

namespace mirelo {
namespace {

TEST(Sha256, ExemplesFips180) {
  const std::pair<std::string, std::string> cas[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The size, not the message, is streamed on failure, so a mismatch on the 1,000,000-byte input
  // reports one number instead of the whole text.
  for (const auto& [message, attendu] : cas) EXPECT_EQ(sha256Hex(message), attendu) << message.size();
}

// Lengths around the padding boundaries, bytes (i*31+7) mod 256, digests from hashlib.
TEST(Sha256, LongueursAuxLimitesDeBloc) {
  // SHA-256 pads with one 0x80 byte and an 8-byte length, so 55 bytes is the longest message that
  // fits one 64-byte block (55+1+8=64). 56 needs a second block, 63, 64 and 65 straddle the block
  // size, and 119/120 cross the two-block limit the same way (119+9=128).
  const std::pair<int, std::string> cas[] = {
      {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
      {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
      {63, "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076"},
      {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
      {65, "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0"},
      {119, "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe"},
      {120, "1f80156a804cb7862ad113e8200e9d74499723e7c7854d5f48776d3148e09656"},
  };
  for (const auto& [longueur, attendu] : cas) {
    std::string message;
    // Gives a fixed byte pattern for each length, e.g. i=0 gives 7, i=1 gives 38, i=9 gives 286
    // mod 256 = 30.
    for (int i = 0; i < longueur; ++i) message += static_cast<char>((i * 31 + 7) % 256);
    EXPECT_EQ(sha256Hex(message), attendu) << longueur;
  }
}

}  // namespace
}  // namespace mirelo
