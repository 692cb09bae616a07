/*
 * Decodes base64 by shifting each character's 6-bit value into an accumulator and emitting a byte
 * each time 8 bits are available.
 */
#include "bridge/base64.hpp"

namespace mirelo {

namespace {

// Value of one alphabet character, -1 for white space to skip, -2 otherwise.
int valeur(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') return -1;
  return -2;
}

}  // namespace

std::optional<std::string> decoderBase64(std::string_view texte) {
  std::string octets;
  octets.reserve(texte.size() / 4 * 3 + 3);
  unsigned accumulateur = 0;
  int bits = 0;
  for (unsigned char c : texte) {
    // "=" ends decoding wherever it appears; characters after it are never checked.
    if (c == '=') break;
    const int v = valeur(c);
    if (v == -1) continue;
    if (v < 0) return std::nullopt;
    accumulateur = (accumulateur << 6) | static_cast<unsigned>(v);
    bits += 6;
    // Example: "TWE" adds 18 bits and gives 'M' and 'a', and 2 bits are left over and dropped.
    // Fewer than 8 bits remain after each step, so the high bits that fall off the unsigned
    // accumulator are never needed.
    if (bits >= 8) {
      bits -= 8;
      octets += static_cast<char>((accumulateur >> bits) & 0xFF);
    }
  }
  return octets;
}

}  // namespace mirelo
