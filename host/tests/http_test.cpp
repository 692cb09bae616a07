// Reading one request through a read function, and the bytes of the answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "lan/http.hpp"

namespace mirelo {
namespace {

// Holds the state shared by the read function built in lecteur and the test. It is kept behind a
// shared_ptr so tests that build their own Flux can still read position after lireRequete has used
// up the read function.
struct Flux {
  std::string octets;
  std::vector<std::size_t> tailles;  // sizes of the successive reads; the last one repeats
  std::ptrdiff_t fin;                // what a read answers once everything was given
  // Offset of the next byte to hand out; tests compare it with the limits to see how far the
  // reader went.
  std::size_t position = 0;
  // Counts the reads that delivered bytes and picks the entry of tailles used; the final fin
  // answers are not counted.
  std::size_t lectures = 0;
};

// A read function over `octets`, as a socket that delivers them in pieces.
FonctionLecture lecteur(std::shared_ptr<Flux> flux) {
  // The lambda holds its own copy of the shared_ptr, so the Flux lives as long as the read
  // function does.
  return [flux](char* tampon, std::size_t n) -> std::ptrdiff_t {
    // Once every byte is out, each later call answers fin: 0 stands for a closed connection and -1
    // for a failed read, as the tests below use them.
    if (flux->position == flux->octets.size()) return flux->fin;
    // The index is clamped to the last entry, so {50, 1, 4096} delivers 50 bytes, then 1, then
    // 4096 for every later read. tailles must hold at least one size.
    const std::size_t taille = flux->tailles[std::min(flux->lectures, flux->tailles.size() - 1)];
    // The smallest of the caller's room, the planned size and what remains; with 10 bytes left,
    // taille 4096 and n 4096, k is 10.
    const std::size_t k = std::min({n, taille, flux->octets.size() - flux->position});
    std::memcpy(tampon, flux->octets.data() + flux->position, k);
    flux->position += k;
    ++flux->lectures;
    return static_cast<std::ptrdiff_t>(k);
  };
}

// Puts the bytes into a fresh Flux and runs lireRequete on it. The defaults are one read of up to
// 4096 bytes and a clean close (0) after the last byte.
std::optional<RequeteHttp> lire(std::string octets, std::vector<std::size_t> tailles = {4096},
                                std::ptrdiff_t fin = 0) {
  return lireRequete(lecteur(std::make_shared<Flux>(Flux{std::move(octets), std::move(tailles), fin})));
}

// A request whose header block, blank line included, is exactly `taille` bytes.
std::string requeteDeTaille(std::size_t taille) {
  // debut is 32 bytes and fin 4, so requeteDeTaille(4096) pads with 4060 'x'. taille must be at
  // least 36 or the subtraction wraps.
  const std::string debut = "GET /a HTTP/1.1\r\nX-Remplissage: ";
  const std::string fin = "\r\n\r\n";
  return debut + std::string(taille - debut.size() - fin.size(), 'x') + fin;
}

TEST(HttpLecture, SameRequestWhateverTheSizesOfTheReads) {
  // The token has two spaces before it and one after, and both are trimmed. The body is the 9-byte
  // JSON plus its CR LF, which makes the announced 11.
  const std::string brut =
      "POST /api/wifi/mutate?x=1&y=%41 HTTP/1.1\r\n"
      "Host: 192.168.1.20:47820\r\n"
      "Authorization: Bearer  abc123 \r\n"
      "Content-Length: 11\r\n"
      "\r\n"
      "{\"a\":\"b\"}\r\n";
  // One whole read, byte by byte, 3-byte reads that cut CR LF pairs, and a mix; each must give the
  // same fields.
  for (const auto& tailles : std::vector<std::vector<std::size_t>>{{4096}, {1}, {3}, {50, 1, 4096}}) {
    SCOPED_TRACE(tailles.front());
    const auto r = lire(brut, tailles);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->methode, "POST");
    EXPECT_EQ(r->chemin, "/api/wifi/mutate");
    EXPECT_EQ(r->hote, "192.168.1.20:47820");
    // The query is split off at the first '?' and kept raw: %41 stays encoded.
    EXPECT_EQ(r->requete, "x=1&y=%41");
    EXPECT_EQ(r->jeton, "abc123");
    EXPECT_EQ(r->corps, "{\"a\":\"b\"}\r\n");
  }
}

TEST(HttpLecture, HeaderBlockMustEndWithinTheLimit) {
  struct Cas {
    std::string nom;
    std::string octets;
    std::size_t tailleLecture;
    bool lue;
  };
  // The limit counts the whole header block, blank line included. 65535 bytes is read and 65536 is
  // not, whatever the read size. A block that never ends, a close before the blank line and an
  // empty stream all give no request.
  const std::vector<Cas> cas = {
      {"ends at the end of the first read", requeteDeTaille(4096), 4096, true},
      {"ends one byte into the second read", requeteDeTaille(4097), 4096, true},
      {"ends at 65535 in full reads", requeteDeTaille(65535), 4096, true},
      {"ends at 65535 byte by byte", requeteDeTaille(65535), 1, true},
      {"ends at 65536", requeteDeTaille(65536), 4096, false},
      {"ends at 65536 byte by byte", requeteDeTaille(65536), 1, false},
      {"never ends", "GET / HTTP/1.1\r\n" + std::string(200000, 'x'), 4096, false},
      {"connection closed before the blank line", "GET / HTTP/1.1\r\nHost: a\r\n", 4096, false},
      {"nothing sent", "", 4096, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    // Only whether a request came back is checked here.
    EXPECT_EQ(lire(c.octets, {c.tailleLecture}).has_value(), c.lue);
  }
}

TEST(HttpLecture, StopsReadingOncePastTheLimit) {
  // A 1 MiB stream (1 << 20 bytes) with no blank line at all.
  auto flux = std::make_shared<Flux>(Flux{std::string(1 << 20, 'x'), {4096}, 0});
  EXPECT_FALSE(lireRequete(lecteur(flux)));
  // The reader may overshoot the header limit by at most one read, then it must stop.
  EXPECT_LE(flux->position, TAILLE_MAX_ENTETES_HTTP + TAILLE_LECTURE_HTTP);
}

TEST(HttpLecture, FailedReadDropsTheRequest) {
  // A failed read (-1) before the blank line drops the request instead of returning what was
  // parsed.
  EXPECT_FALSE(lire("GET / HTTP/1.1\r\nHost: a\r\n", {4096}, -1));
}

TEST(HttpLecture, RequestLine) {
  struct Cas {
    std::string ligne;
    std::optional<std::string> methode, chemin, requete;
  };
  // Fewer than two tokens gives no request. Spaces and tabs both separate tokens. The path is
  // split at its first raw '?' before decoding, so %3F ends up inside the path while the query
  // keeps its later '?'.
  const std::vector<Cas> cas = {
      {"GET", {}, {}, {}},
      {"   ", {}, {}, {}},
      {"", {}, {}, {}},
      {"GET /", "GET", "/", ""},
      {"  GET \t /a/b?  HTTP/1.1", "GET", "/a/b", ""},
      {"HEAD /rejoindre-equipe?invite=123456&x=%20 HTTP/1.1", "HEAD", "/rejoindre-equipe", "invite=123456&x=%20"},
      {"GET /a%3Fb?c?d HTTP/1.1", "GET", "/a?b", "c?d"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.ligne);
    // Adds a Host line and the blank line, so only the request line changes from case to case.
    const auto r = lire(c.ligne + "\r\nHost: a\r\n\r\n");
    // A case whose methode is nullopt expects no request at all.
    ASSERT_EQ(r.has_value(), c.methode.has_value());
    if (!r) continue;
    EXPECT_EQ(r->methode, c.methode);
    EXPECT_EQ(r->chemin, c.chemin);
    EXPECT_EQ(r->requete, c.requete);
  }
}

TEST(HttpLecture, LinesEndingInBareLineFeedsAreRead) {
  // Only CR LF CR LF ends the block; inside it a bare LF still separates lines.
  const auto r = lire("POST /x HTTP/1.1\nContent-Length: 2\nAuthorization: bearer t\r\n\r\nabc");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->chemin, "/x");
  EXPECT_EQ(r->jeton, "t");
  EXPECT_EQ(r->corps, "ab");
}

TEST(HttpEntetes, ContentLengthValues) {
  // Only plain decimal digits are parsed, leading zeros included. A sign, a hex prefix, an inner
  // space or an empty value gives nullopt. Values at or past the 64-bit maximum saturate to it, so
  // an oversized announcement still ranks above any body limit.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cas = {
      {"12", 12},
      {"007", 7},
      {"+12", std::nullopt},
      {"1a", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"4194305", 4194305},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", 18446744073709551615u},  // too large: over any limit
      {"99999999999999999999999", 18446744073709551615u},
  };
  for (const auto& [valeur, attendu] : cas) EXPECT_EQ(longueurContenu(valeur), attendu) << valeur;
}

// Requests two readers could frame differently are refused before their body is read.
TEST(HttpEntetes, AmbiguousFramingIsRefused) {
  using namespace std::string_literals;
  // One slash and 8192 'a', so 8193 bytes. The 8192-byte prefix is accepted and the full target is
  // refused with 414.
  const std::string cible9k = "/" + std::string(8192, 'a');
  const struct {
    std::string octets;
    int refus;  // -1: closed without an answer
  } cas[] = {
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 0},
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc", 400},
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc", 400},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc", 400},
      {"POST /x HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", 400},
      {"POST /x HTTP/1.1\r\nContent-Length: 3x\r\n\r\nabc", 400},
      {"POST /x HTTP/1.1\r\nContent-Length:\r\n\r\nabc", 400},
      {"GET /x HTTP/1.1\r\nHost: a:1\r\nHost: a:1\r\n\r\n", 400},
      {"GET /x\0 HTTP/1.1\r\nHost: a\r\n\r\n"s, 400},
      {"GET /x HTTP/1.1\r\nX-A: b\0c\r\n\r\n"s, 400},
      {"GET /x HTTP/1.0\r\n\r\n", 0},
      {"GET /x HTTP/2.0\r\n\r\n", 505},
      {"GET /x http/1.1\r\n\r\n", 505},
      {"GET /x\r\n\r\n", 505},
      {"GET " + cible9k.substr(0, 8192) + " HTTP/1.1\r\n\r\n", 0},
      {"GET " + cible9k + " HTTP/1.1\r\n\r\n", 414},
      {"GET /x HTTP/1.1\r\nX: " + std::string(70000, 'x') + "\r\n\r\n", -1},
  };
  // Two equal Content-Length headers pass, but differing ones or Content-Length with
  // Transfer-Encoding (in either order) give 400. So do a repeated Host, even an identical one,
  // and a NUL byte. Only HTTP/1.1 and HTTP/1.0 pass; the rest gets 505. The 70000-byte header line
  // overruns the header limit, so nothing comes back.
  for (const auto& c : cas) {
    SCOPED_TRACE(c.octets.substr(0, 80));
    const auto r = lire(c.octets);
    // A negative refus means lireRequete gave no request.
    ASSERT_EQ(r.has_value(), c.refus >= 0);
    if (!r) continue;
    EXPECT_EQ(r->refusCadrage, c.refus);
    // A refused framing leaves the body unread, so it stays empty.
    if (c.refus != 0) {
      EXPECT_EQ(r->corps, "");
    }
  }
}

TEST(HttpEntetes, BearerToken) {
  // "Bearer" and "bearer" are accepted, but "BEARER" is not. The separator must be a space, not a
  // tab. Spaces around the token are trimmed, and an empty token gives nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cas = {
      {"Bearer abc", "abc"},
      {"bearer abc", "abc"},
      {"Bearer    abc  ", "abc"},
      {"BEARER abc", std::nullopt},
      {"Bearer ", std::nullopt},
      {"Bearer      ", std::nullopt},
      {"Bearerabc", std::nullopt},
      {"Bearer\tabc", std::nullopt},
      {"Basic YWJj", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [valeur, attendu] : cas) EXPECT_EQ(jetonBearer(valeur), attendu) << valeur;
}

TEST(HttpEntetes, NamesAreTrimmedAndLowerCasedAndTheLastOneWins) {
  struct Cas {
    std::string entetes;
    std::optional<std::string> jeton;
    std::string corps;
  };
  // Ten bytes always follow the blank line; the body is only the prefix that Content-Length
  // announces, and without that header it is empty.
  const std::string donnees = "0123456789";
  // Header names are trimmed and compared in lower case. Values are trimmed. The last
  // Authorization line decides, even when its token is empty. A line without a colon is ignored.
  const std::vector<Cas> cas = {
      {"", std::nullopt, ""},
      {"CONTENT-LENGTH:  5 \r\n", std::nullopt, "01234"},
      {" content-length : 3\r\n", std::nullopt, "012"},
      {"Content-Length: 4\r\nContent-Length: 2\r\n", std::nullopt, ""},  // refused, see AmbiguousFramingIsRefused
      {"Content-Length: 4\r\nContent-Length: 1a\r\n", std::nullopt, ""},
      {"AUTHORIZATION: bearer x\r\n", "x", ""},
      {"Authorization: Bearer x\r\nAuthorization: Bearer \r\n", std::nullopt, ""},
      {"Authorization: Bearer x\r\nAuthorization: Basic y\r\nAuthorization: Bearer z\r\n", "z", ""},
      {"Authorization Bearer x\r\n", std::nullopt, ""},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.entetes);
    const auto r = lire("POST /x HTTP/1.1\r\n" + c.entetes + "\r\n" + donnees);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->jeton, c.jeton);
    EXPECT_EQ(r->corps, c.corps);
  }
}

TEST(HttpEntetes, ConditionalAndEncoding) {
  // The If-None-Match value is trimmed of spaces; "GZIP" matches gzip in any case.
  const auto r = lire("GET /x HTTP/1.1\r\nIf-None-Match:  \"1-a\" \r\nAccept-Encoding: br, GZIP\r\n\r\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->siAucuneCorrespondance, "\"1-a\"");
  EXPECT_TRUE(r->accepteGzip);
  // q=0 or q=0.0 turns an encoding off, and "*" covers gzip unless it is itself at q=0; "x-gzip"
  // does not count.
  const std::vector<std::pair<std::string, bool>> codages = {
      {"", false},          {"br", false},         {"gzip", true},         {"deflate, gzip;q=0.5", true},
      {"gzip;q=0", false},  {"gzip; q=0.0", false}, {"*", true},          {"x-gzip", false},
      {"identity, *;q=0", false},
  };
  for (const auto& [valeur, attendu] : codages) EXPECT_EQ(accepteGzip(valeur), attendu) << valeur;
  // Weak tags (W/) match, and so does any tag in a list, or "*"; an unquoted tag does not.
  const std::vector<std::pair<std::string, bool>> etiquettes = {
      {"\"1-a\"", true}, {"W/\"1-a\"", true}, {"\"0-a\", \"1-a\"", true}, {"*", true},
      {"\"1-b\"", false}, {"1-a", false},     {"", false},
  };
  for (const auto& [valeur, attendu] : etiquettes) EXPECT_EQ(etagCorrespond(valeur, "\"1-a\""), attendu) << valeur;
}

TEST(HttpEntetes, LineStartingWithWhiteSpaceIsFlagged) {
  // Only a line that starts with a space or tab sets the flag; whitespace inside a value does not.
  const std::vector<std::pair<std::string, bool>> cas = {
      {"Host: a\r\nAuthorization: Bearer x\r\n", false},
      {"Host: a\r\nAuthorization: Bearer x\r\n y\r\n", true},
      {"Host: a\r\n\tContent-Length: 3\r\n", true},
      {" Host: a\r\n", true},
      {"Host: a \r\nX: \tb\r\n", false},
  };
  for (const auto& [entetes, replie] : cas) {
    const auto r = lire("GET /x HTTP/1.1\r\n" + entetes + "\r\n");
    ASSERT_TRUE(r) << entetes;
    EXPECT_EQ(r->enTeteReplie, replie) << entetes;
  }
}

TEST(HttpCorps, ReadsUntilTheAnnouncedLength) {
  const std::string entetes = "POST /x HTTP/1.1\r\nContent-Length: 10000\r\n\r\n";
  const std::string corps(10000, 'c');
  struct Cas {
    std::string nom;
    std::string octets;
    std::vector<std::size_t> tailles;
    std::ptrdiff_t fin;
    std::string attendu;
  };
  // Extra bytes past the announced length are cut off. A close or a failed read before the end
  // still returns the request with the bytes that came.
  const std::vector<Cas> cas = {
      {"complete, in small pieces", entetes + corps, {7}, 0, corps},
      {"more than announced is cut", entetes + corps + "suite", {4096}, 0, corps},
      {"connection closed early keeps what arrived", entetes + corps.substr(0, 6000), {4096}, 0,
       corps.substr(0, 6000)},
      {"read failure keeps what arrived", entetes + corps.substr(0, 123), {4096}, -1, corps.substr(0, 123)},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto r = lire(c.octets, c.tailles, c.fin);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->corps, c.attendu);
  }
}

TEST(HttpCorps, OverTheLimitIsNotRead) {
  // The stream always holds more bytes than any announced length, so a short body can never come
  // from running out of data.
  const std::string corps(TAILLE_MAX_CORPS_HTTP + 100000, 'c');
  // Per-path limit: 1,000,000 for /gros and 16384 for any other path.
  const LimiteCorps limite16k = [](std::string_view chemin) -> std::uint64_t {
    return chemin == "/gros" ? 1'000'000 : 16384;
  };
  const struct {
    std::string tete;
    LimiteCorps limite;
    bool trop;
    std::size_t lus;
  } cas[] = {
      {"POST /x HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n", nullptr, true, 0},
      {"POST /x HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n", nullptr, false, 4194304},
      {"POST /x HTTP/1.1\r\nContent-Length: 16385\r\n\r\n", limite16k, true, 0},
      {"POST /x HTTP/1.1\r\nContent-Length: 16384\r\n\r\n", limite16k, false, 16384},
      {"POST /gros HTTP/1.1\r\nContent-Length: 16385\r\n\r\n", limite16k, false, 16385},
  };
  // With no limit function, 4194304 is read and 5000000 is refused. With limite16k, 16385 is
  // refused except on /gros.
  for (const auto& c : cas) {
    auto flux = std::make_shared<Flux>(Flux{c.tete + corps, {4096}, 0});
    const auto r = lireRequete(lecteur(flux), c.limite);
    ASSERT_TRUE(r) << c.tete;
    EXPECT_EQ(r->tropVolumineuse, c.trop) << c.tete;
    EXPECT_EQ(r->corps.size(), c.lus) << c.tete;
    if (c.trop) {
      // A too-large body is refused from its announcement: only the first 4096-byte read, the one
      // that carried the headers, was taken.
      EXPECT_EQ(flux->position, 4096u) << "nothing read past the first read";
    }
  }
}

TEST(HttpChemin, Decoding) {
  const std::string fffd = "\xEF\xBF\xBD";
  // '+' becomes a space while %2B stays '+'. Malformed escapes stay literal, so "%%41" keeps the
  // first '%' and decodes the rest. %00 gives a NUL byte. Decoded bytes that are not UTF-8 become
  // the replacement character. %2E%2E decodes to "..", so the path checks must look at the decoded
  // path.
  const std::vector<std::pair<std::string, std::string>> cas = {
      {"/a%2Fb", "/a/b"},
      {"/a+b", "/a b"},
      {"/a%2Bb", "/a+b"},
      {"/%zz", "/%zz"},
      {"/%4", "/%4"},
      {"/%", "/%"},
      {"/%%41", "/%A"},
      {"/%C3%A9t%c3%a9", "/\xC3\xA9t\xC3\xA9"},
      {"/%FF", "/" + fffd},
      {"/%C3", "/" + fffd},
      {"/%00", std::string("/\0", 2)},
      {"/%2E%2E/index.html", "/../index.html"},
  };
  for (const auto& [brut, attendu] : cas) EXPECT_EQ(decoderChemin(brut), attendu) << brut;

  const auto r = lire("GET /%C3%A9%FF+x?q=%FF+ HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->chemin, "/\xC3\xA9" + fffd + " x");
  // Only the path is decoded; the query keeps %FF and '+'.
  EXPECT_EQ(r->requete, "q=%FF+") << "the query stays raw";
}

TEST(HttpChemin, InvalidUtf8IsReplacedSequenceBySequence) {
  const std::string f = "\xEF\xBF\xBD";
  // A truncated prefix that could still have become valid is replaced once. When a lead byte is
  // followed by a byte out of its allowed range, the lead byte is replaced alone and then each
  // following byte separately, hence two, three or four replacements.
  const std::vector<std::pair<std::string, std::string>> cas = {
      {"abc \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "abc \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x80", f},
      {"\xE2\x82" "A", f + "A"},      // truncated sequence: one replacement
      {"\xF0\x9F\x98", f},             // truncated at the end
      {"\xC0\xAF", f + f},             // overlong
      {"\xE0\x80\xAF", f + f + f},     // overlong
      {"\xED\xA0\x80", f + f + f},     // surrogate
      {"\xF4\x90\x80\x80", f + f + f + f},  // above U+10FFFF
      {"\xFF" "a\xFE", f + "a" + f},
  };
  for (const auto& [octets, attendu] : cas) EXPECT_EQ(texteUtf8Valide(octets), attendu);
}

TEST(HttpReponse, ExactBytes) {
  // Header order is fixed; Content-Length 9 is the length of "Not Found". Every answer carries
  // no-store and Connection: close.
  EXPECT_EQ(ecrireReponse(reponseTexte(404, "Not Found")),
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Type: text/plain\r\n"
            "Content-Length: 9\r\n"
            "Cache-Control: no-store\r\n"
            "Connection: close\r\n"
            "\r\n"
            "Not Found");
}

TEST(HttpReponse, HeadKeepsTheHeadersAndDropsTheBody) {
  // The body is 12 bytes but fewer characters, and Content-Length counts bytes.
  const ReponseHttp r{200, "text/html; charset=utf-8", "<p>\xC3\xA9t\xC3\xA9</p>"};
  const std::string get = ecrireReponse(r);
  // Passing false writes the answer to a HEAD: the same headers, ending with the blank line, and
  // no body.
  const std::string head = ecrireReponse(r, false);
  EXPECT_NE(head.find("Content-Length: 12\r\n"), std::string::npos) << "length in bytes";
  EXPECT_TRUE(head.ends_with("\r\n\r\n"));
  EXPECT_EQ(get, head + r.corps);
}

TEST(HttpReponse, ReasonPhrases) {
  // A code without a phrase of its own, such as 418, is written with "Internal Server Error".
  const std::vector<std::pair<int, std::string>> cas = {
      {200, "OK"},           {204, "No Content"},  {304, "Not Modified"},  {400, "Bad Request"},
      {401, "Unauthorized"}, {403, "Forbidden"},   {404, "Not Found"},
      {405, "Method Not Allowed"}, {409, "Conflict"}, {415, "Unsupported Media Type"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {418, "Internal Server Error"},
  };
  for (const auto& [code, raison] : cas) {
    const std::string ligne = "HTTP/1.1 " + std::to_string(code) + " " + raison + "\r\n";
    EXPECT_TRUE(ecrireReponse(reponseTexte(code, "")).starts_with(ligne)) << code;
  }
}

TEST(HttpReponse, RetryAfterOnEvery429And503) {
  const struct {
    int code;
    std::uint32_t secondes;
    std::string entete;  // "" when none is sent
  } cas[] = {
      {429, 30, "Retry-After: 30\r\n"}, {429, 0, "Retry-After: 1\r\n"}, {503, 5, "Retry-After: 5\r\n"},
      {503, 0, "Retry-After: 1\r\n"},   {200, 0, ""},                    {401, 0, ""},
  };
  for (const auto& c : cas) {
    ReponseHttp r = reponseTexte(c.code, "");
    r.reessayerApresS = c.secondes;
    const std::string tete = ecrireReponse(r, false);
    if (c.entete.empty()) EXPECT_EQ(tete.find("Retry-After"), std::string::npos) << tete;
    else EXPECT_NE(tete.find(c.entete), std::string::npos) << tete;
  }
}

TEST(HttpReponse, JsonIsCompactAndKeepsKeyOrder) {
  // ordered_json keeps keys in insertion order, and the body is dumped without spaces.
  nlohmann::ordered_json corps;
  corps["ok"] = false;
  corps["erreur"] = "Code PIN incorrect.";
  corps["liste"] = {1, "\xC3\xA9"};
  const auto r = reponseJson(401, corps);
  EXPECT_EQ(r.code, 401);
  EXPECT_EQ(r.typeContenu, "application/json; charset=utf-8");
  EXPECT_EQ(r.corps, "{\"ok\":false,\"erreur\":\"Code PIN incorrect.\",\"liste\":[1,\"\xC3\xA9\"]}");

  // A text that is not UTF-8 is answered with a replacement rather than throwing.
  EXPECT_EQ(reponseJson(200, nlohmann::ordered_json("a\xFF")).corps, "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace mirelo
