/*
 * Reads one HTTP/1.x request from a byte stream and writes answers. LecteurRequete is fed input by
 * ajouter. It first gathers the header block up to a size limit and parses it with lireEntetes.
 * Then it stops at Etape::limite until limiter is given the endpoint's body limit, and only after
 * that reads the body. lireRequete drives this loop over a read function. Requests that another
 * reader could frame differently are marked refused rather than read. The deflate, CRC-32 and
 * gzipAutour helpers build a gzip answer around a deflate stream shared by many answers, so each
 * answer compresses only its own head.
 */
#include "lan/http.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <zlib.h>

namespace mirelo {

namespace {

constexpr std::string_view FIN_ENTETES = "\r\n\r\n";
constexpr std::string_view BLANCS = " \t\r\n\v\f";

// An input of only whitespace gives an empty view, and the find_last_not_of call is never reached
// with npos.
std::string_view rogner(std::string_view texte) {
  const std::size_t debut = texte.find_first_not_of(BLANCS);
  if (debut == std::string_view::npos) return {};
  return texte.substr(debut, texte.find_last_not_of(BLANCS) + 1 - debut);
}

// Only ASCII letters are lowered, so the result does not depend on the locale and bytes above 0x7F
// are left as they are.
std::string minuscules(std::string_view texte) {
  std::string r(texte);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return r;
}

std::vector<std::string_view> mots(std::string_view ligne) {
  std::vector<std::string_view> r;
  std::size_t i = 0;
  while ((i = ligne.find_first_not_of(BLANCS, i)) != std::string_view::npos) {
    // When there is no whitespace after the word, npos is clamped to the line's size, so the last
    // word runs to the end of the line.
    const std::size_t fin = std::min(ligne.find_first_of(BLANCS, i), ligne.size());
    r.push_back(ligne.substr(i, fin - i));
    i = fin;
  }
  return r;
}

int valeurHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Codes without an entry get the generic 500 phrase, but the status line still shows the code that
// was given.
const char* raison(int code) {
  switch (code) {
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Internal Server Error";
  }
}

}  // namespace

std::optional<std::uint64_t> longueurContenu(std::string_view valeur) {
  if (valeur.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : valeur) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto chiffre = static_cast<std::uint64_t>(c - '0');
    // Overflow saturates at UINT64_MAX instead of wrapping. Any size past every body limit is then
    // still refused as too large, not read as a small number.
    n = n > (UINT64_MAX - chiffre) / 10 ? UINT64_MAX : n * 10 + chiffre;
  }
  return n;
}

std::optional<std::string> jetonBearer(std::string_view valeur) {
  valeur = rogner(valeur);
  // The length check rules out a bare "Bearer", and the scheme is accepted only in these two
  // spellings. The token is whatever follows the first space, trimmed, and it must not be empty.
  if (valeur.size() <= 6 || !(valeur.starts_with("Bearer ") || valeur.starts_with("bearer ")))
    return std::nullopt;
  const std::string_view jeton = rogner(valeur.substr(7));
  if (jeton.empty()) return std::nullopt;
  return std::string(jeton);
}

// Invalid UTF-8 is replaced with U+FFFD, so header and path text can go into JSON and comparisons
// as valid text.
std::string texteUtf8Valide(std::string_view octets) {
  static constexpr std::string_view REMPLACEMENT = "\xEF\xBF\xBD";
  std::string r;
  r.reserve(octets.size());
  std::size_t i = 0;
  while (i < octets.size()) {
    const auto c = static_cast<unsigned char>(octets[i]);
    std::size_t longueur = 0;
    // Only the second byte has a narrowed range, and that is enough: it rules out overlong forms
    // after E0 and F0, surrogates after ED and code points above U+10FFFF after F4.
    unsigned char bas = 0x80, haut = 0xBF;  // allowed range of the second byte
    if (c < 0x80) longueur = 1;
    else if (c >= 0xC2 && c <= 0xDF) longueur = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      longueur = 3;
      if (c == 0xE0) bas = 0xA0;   // overlong
      if (c == 0xED) haut = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      longueur = 4;
      if (c == 0xF0) bas = 0x90;   // overlong
      if (c == 0xF4) haut = 0x8F;  // above U+10FFFF
    }
    // Continuation bytes, C0, C1 and F5 to FF cannot start a sequence, and each one becomes its
    // own replacement.
    if (longueur == 0) {
      r += REMPLACEMENT;
      ++i;
      continue;
    }
    // Take the longest valid prefix; an incomplete one becomes a single replacement.
    std::size_t pris = 1;
    while (pris < longueur && i + pris < octets.size()) {
      const auto suite = static_cast<unsigned char>(octets[i + pris]);
      const bool valide = pris == 1 ? suite >= bas && suite <= haut : suite >= 0x80 && suite <= 0xBF;
      if (!valide) break;
      ++pris;
    }
    // A bad or truncated sequence costs one replacement and skips only the bytes that fitted. For
    // example, "\xE2\x82" at the end of the input gives one replacement and i moves on by 2.
    // "\xE0\x80" gives two replacements: 0x80 is below A0, so it is read again as a stray
    // continuation byte.
    if (pris == longueur) r.append(octets.substr(i, longueur));
    else r += REMPLACEMENT;
    i += pris;
  }
  return r;
}

std::string decoderChemin(std::string_view brut) {
  std::string octets;
  octets.reserve(brut.size());
  for (std::size_t i = 0; i < brut.size(); ++i) {
    const char c = brut[i];
    // A '%' without two hex digits after it is kept as a plain character. Decoded bytes are
    // checked as UTF-8 only at the end, so "%C3%A9" becomes one valid two-byte character.
    if (c == '%' && i + 2 < brut.size() && valeurHexa(brut[i + 1]) >= 0 && valeurHexa(brut[i + 2]) >= 0) {
      octets += static_cast<char>(valeurHexa(brut[i + 1]) * 16 + valeurHexa(brut[i + 2]));
      i += 2;
    } else {
      octets += c == '+' ? ' ' : c;
    }
  }
  return texteUtf8Valide(octets);
}

LecteurRequete::Etape LecteurRequete::ajouter(std::string_view octets) {
  if (etape_ == Etape::encore && !entetesLus()) {
    // The header block, with its blank line, must end within TAILLE_MAX_ENTETES_HTTP bytes.
    const std::size_t dejaVu = tampon_.size() < FIN_ENTETES.size() ? 0 : tampon_.size() - (FIN_ENTETES.size() - 1);
    // The buffer never takes more than one byte past the header limit. Before this point it holds
    // at most TAILLE_MAX_ENTETES_HTTP bytes, since a larger buffer has already closed the request,
    // so the subtraction cannot wrap.
    const std::size_t pris = std::min(octets.size(), TAILLE_MAX_ENTETES_HTTP + 1 - tampon_.size());
    tampon_.append(octets.substr(0, pris));
    const std::size_t fin = tampon_.find(FIN_ENTETES, dejaVu);
    if (fin == std::string::npos)
      return etape_ = tampon_.size() > TAILLE_MAX_ENTETES_HTTP ? Etape::fermer : Etape::encore;
    // The terminator itself counts: a blank line that ends past the limit closes the request just
    // as a missing one does.
    if (fin + FIN_ENTETES.size() > TAILLE_MAX_ENTETES_HTTP) return etape_ = Etape::fermer;
    finEntetes_ = fin;
    // What follows the blank line, in the buffer and in this input, is the body's beginning.
    std::string suite = tampon_.substr(fin + FIN_ENTETES.size());
    suite.append(octets.substr(pris));
    tampon_.resize(fin + FIN_ENTETES.size());
    etape_ = lireEntetes();
    tampon_.clear();
    // The body bytes that came with the headers are fed back in. They wait in tampon_, now empty,
    // because the body limit is not known yet. After a framing refusal the step is complete, and
    // they are dropped.
    if (etape_ == Etape::limite) ajouter(suite);
    return etape_;
  }
  if (etape_ != Etape::limite && etape_ != Etape::encore) return etape_;
  // The body, never more than announced; before its limit is known it waits in the buffer.
  std::string& corps = etape_ == Etape::limite ? tampon_ : requete_.corps;
  // Bytes past the announced length are discarded. The request ends at Content-Length, whatever
  // else the peer sends.
  const std::uint64_t manque = longueur_ - std::min<std::uint64_t>(longueur_, corps.size());
  const std::size_t pris = static_cast<std::size_t>(std::min<std::uint64_t>(octets.size(), manque));
  corps.append(octets.substr(0, pris));
  // While the step is still limite, the body is never marked complete here; limiter decides that
  // once it has moved the buffer.
  if (etape_ == Etape::encore && corps.size() >= longueur_) etape_ = Etape::complete;
  return etape_;
}

LecteurRequete::Etape LecteurRequete::lireEntetes() {
  const std::string_view brut(tampon_.data(), finEntetes_);
  const std::string entetes = texteUtf8Valide(brut);
  std::vector<std::string_view> lignes;
  for (std::size_t debut = 0;;) {
    const std::size_t lf = entetes.find('\n', debut);
    std::string_view ligne = std::string_view(entetes).substr(debut, lf == std::string::npos ? lf : lf - debut);
    if (lf != std::string::npos && ligne.ends_with('\r')) ligne.remove_suffix(1);
    lignes.push_back(ligne);
    if (lf == std::string::npos) break;
    debut = lf + 1;
  }

  // lignes always holds at least one line, so front() is the request line even for an empty header
  // block.
  const auto motsRequete = mots(lignes.front());
  if (motsRequete.size() < 2) return Etape::fermer;

  RequeteHttp& requete = requete_;
  requete.methode = std::string(motsRequete[0]);
  const std::string_view cible = motsRequete[1];
  const std::size_t interrogation = cible.find('?');
  requete.chemin = decoderChemin(cible.substr(0, interrogation));
  if (interrogation != std::string_view::npos) requete.requete = std::string(cible.substr(interrogation + 1));

  // Requests another reader on the way could frame differently are refused, their body unread.
  const auto refuser = [&](int code) {
    // Only the first framing problem is kept, so a request with several problems is answered with
    // the code of the earliest check.
    if (requete.refusCadrage == 0) requete.refusCadrage = code;
  };
  const std::string_view version = motsRequete.size() > 2 ? motsRequete[2] : std::string_view{};
  if (brut.find('\0') != std::string_view::npos) refuser(400);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") refuser(505);
  if (cible.size() > TAILLE_MAX_CIBLE_HTTP) refuser(414);

  std::optional<std::uint64_t> longueur;
  bool transfert = false, hoteVu = false;
  for (std::size_t i = 1; i < lignes.size(); ++i) {
    // A line folded onto the previous one would be read differently by a proxy than here.
    if (lignes[i].starts_with(' ') || lignes[i].starts_with('\t')) requete.enTeteReplie = true;
    const std::size_t deuxPoints = lignes[i].find(':');
    if (deuxPoints == std::string_view::npos) continue;
    const std::string nom = minuscules(rogner(lignes[i].substr(0, deuxPoints)));
    const std::string_view valeur = rogner(lignes[i].substr(deuxPoints + 1));
    if (nom == "authorization") requete.jeton = jetonBearer(valeur);
    else if (nom == "content-length") {
      const auto n = longueurContenu(valeur);
      // A Content-Length that is not all digits, or a second one with a different value, is
      // refused. A repeat with the same value is let through.
      if (!n || (longueur && *longueur != *n)) refuser(400);
      longueur = n;
    } else if (nom == "transfer-encoding") transfert = true;
    else if (nom == "host") {
      // A second Host header is refused, though the value kept is the last one seen.
      if (hoteVu) refuser(400);
      hoteVu = true;
      requete.hote = std::string(valeur);
    } else if (nom == "if-none-match") requete.siAucuneCorrespondance = std::string(valeur);
    else if (nom == "accept-encoding") requete.accepteGzip = accepteGzip(valeur);
    else if (nom == "origin") requete.origine = std::string(valeur);
    else if (nom == "content-type") requete.typeContenu = std::string(valeur);
  }
  // A Transfer-Encoding is never decoded. Together with a Content-Length it is refused; alone it
  // leaves the length at 0, so no body is read.
  if (transfert && longueur) refuser(400);
  // A refused request is complete at once, with no body, and limiter is never asked for a limit.
  if (requete.refusCadrage) return Etape::complete;
  longueur_ = longueur.value_or(0);
  return Etape::limite;
}

LecteurRequete::Etape LecteurRequete::limiter(std::uint64_t limiteCorps) {
  if (etape_ != Etape::limite) return etape_;
  // A body announced past the limit is marked too large and never read; the bytes already buffered
  // are dropped.
  if (longueur_ > limiteCorps) {
    requete_.tropVolumineuse = true;
    tampon_.clear();
    return etape_ = Etape::complete;
  }
  requete_.corps = std::move(tampon_);
  tampon_.clear();
  return etape_ = requete_.corps.size() >= longueur_ ? Etape::complete : Etape::encore;
}

LecteurRequete::Etape LecteurRequete::terminer() {
  // When the stream ends during the body, what arrived so far is the request. When it ends during
  // the headers, the request is closed.
  if (etape_ == Etape::encore) etape_ = entetesLus() ? Etape::complete : Etape::fermer;
  return etape_;
}

std::optional<RequeteHttp> lireRequete(const FonctionLecture& lire, const LimiteCorps& limite) {
  LecteurRequete lecteur;
  std::string bloc(TAILLE_LECTURE_HTTP, '\0');
  for (;;) {
    switch (lecteur.etape()) {
      case LecteurRequete::Etape::fermer: return std::nullopt;
      case LecteurRequete::Etape::complete: return std::move(lecteur.requete());
      case LecteurRequete::Etape::limite:
        // Without a limit function, every path gets the default body limit.
        lecteur.limiter(limite ? limite(lecteur.requete().chemin) : TAILLE_MAX_CORPS_HTTP);
        continue;
      case LecteurRequete::Etape::encore: break;
    }
    const std::ptrdiff_t n = lire(bloc.data(), bloc.size());
    // A stream that ends within the headers is closed; within the body, what arrived is the body.
    if (n <= 0) lecteur.terminer();
    else lecteur.ajouter(std::string_view(bloc.data(), std::min<std::size_t>(static_cast<std::size_t>(n), bloc.size())));
  }
}

std::string enTeteReponse(const ReponseHttp& reponse) {
  std::string r = "HTTP/1.1 " + std::to_string(reponse.code) + " " + raison(reponse.code) + "\r\n";
  r += "Content-Type: " + reponse.typeContenu + "\r\n";
  r += "Content-Length: " + std::to_string(tailleCorps(reponse)) + "\r\n";
  if (!reponse.etag.empty()) r += "ETag: " + reponse.etag + "\r\n";
  if (reponse.gzip) r += "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n";
  // 429 and 503 always carry a Retry-After of at least one second, even when reessayerApresS is 0.
  if (reponse.reessayerApresS > 0 || reponse.code == 429 || reponse.code == 503)
    r += "Retry-After: " + std::to_string(std::max<std::uint32_t>(reponse.reessayerApresS, 1)) + "\r\n";
  // Every answer closes the connection, so one connection carries exactly one request.
  r += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  return r;
}

std::string ecrireReponse(const ReponseHttp& reponse, bool avecCorps) {
  std::string r = enTeteReponse(reponse);
  if (avecCorps) r += corpsComplet(reponse);
  return r;
}

std::size_t tailleCorps(const ReponseHttp& reponse) {
  std::size_t taille = reponse.corps.size();
  // The body is the head text followed by the shared pieces in suite. The Content-Length counts
  // both, so it matches what corpsComplet and the senders write.
  for (const auto& morceau : reponse.suite) taille += morceau.vue.size();
  return taille;
}

std::string corpsComplet(const ReponseHttp& reponse) {
  std::string corps;
  corps.reserve(tailleCorps(reponse));
  corps += reponse.corps;
  for (const auto& morceau : reponse.suite) corps += morceau.vue;
  return corps;
}

std::string texteJson(const nlohmann::ordered_json& valeur) {
  // The error handler replaces invalid UTF-8 in strings instead of throwing, so dumping a value
  // cannot fail on bad text.
  return valeur.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ReponseHttp reponseJson(int code, const nlohmann::ordered_json& corps) {
  return {code, "application/json; charset=utf-8", texteJson(corps)};
}

ReponseHttp reponseTexte(int code, std::string corps) { return {code, "text/plain", std::move(corps)}; }

// Each comma-separated element: a coding, then optional parameters; "q=0" refuses it.
bool accepteGzip(std::string_view valeur) {
  while (!valeur.empty()) {
    const std::size_t virgule = valeur.find(',');
    std::string_view element = valeur.substr(0, virgule);
    valeur = virgule == std::string_view::npos ? std::string_view{} : valeur.substr(virgule + 1);
    const std::size_t pointVirgule = element.find(';');
    const std::string codage = minuscules(rogner(element.substr(0, pointVirgule)));
    // Only gzip or "*" counts; every other coding, such as br or deflate, is skipped.
    if (codage != "gzip" && codage != "*") continue;
    if (pointVirgule == std::string_view::npos) return true;
    std::string parametre = minuscules(rogner(element.substr(pointVirgule + 1)));
    parametre.erase(std::remove(parametre.begin(), parametre.end(), ' '), parametre.end());
    // Only a parameter that starts with "q=" can refuse gzip. For example, "gzip;q=0" is refused,
    // while "gzip;q=0.5" and "gzip;level=1" are accepted.
    if (!parametre.starts_with("q=")) return true;
    if (std::strtod(parametre.c_str() + 2, nullptr) > 0) return true;
  }
  return false;
}

bool etagCorrespond(std::string_view siAucuneCorrespondance, std::string_view etag) {
  while (!siAucuneCorrespondance.empty()) {
    const std::size_t virgule = siAucuneCorrespondance.find(',');
    std::string_view element = rogner(siAucuneCorrespondance.substr(0, virgule));
    siAucuneCorrespondance =
        virgule == std::string_view::npos ? std::string_view{} : siAucuneCorrespondance.substr(virgule + 1);
    if (element == "*") return true;
    // Only the header's element loses its W/ prefix; the server's own tag is compared as it is.
    if (element.starts_with("W/")) element.remove_prefix(2);  // weak comparison, as RFC 9110 asks here
    // An empty server tag never matches an element, though "*" still matches above.
    if (!etag.empty() && element == etag) return true;
  }
  return false;
}

std::optional<std::string> deflaterSansFin(const std::vector<std::string_view>& morceaux) {
  z_stream flux{};
  // Negative window bits: the bare deflate stream, without a header or a trailer.
  if (deflateInit2(&flux, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::size_t total = 0;
  for (const auto morceau : morceaux) total += morceau.size();
  // The bound plus some slack normally fits the whole output. If it does not, the buffer doubles
  // inside avancer.
  std::string sortie(deflateBound(&flux, total) + 64, '\0');
  int code = Z_OK;
  const auto avancer = [&](std::string_view entree, int vidage) {
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entree.data()));
    flux.avail_in = static_cast<uInt>(entree.size());
    do {
      if (flux.total_out == sortie.size()) sortie.resize(sortie.size() * 2);
      flux.next_out = reinterpret_cast<Bytef*>(sortie.data() + flux.total_out);
      flux.avail_out = static_cast<uInt>(sortie.size() - flux.total_out);
      code = deflate(&flux, vidage);
      // A full flush is done once deflate leaves room in the output.
    } while (code == Z_OK && (flux.avail_in > 0 || (vidage == Z_FULL_FLUSH && flux.avail_out == 0)));
  };
  for (const auto morceau : morceaux)
    if (code == Z_OK && !morceau.empty()) avancer(morceau, Z_NO_FLUSH);
  // Byte-aligned, every block closed and no final block: other bytes may follow it in one stream.
  if (code == Z_OK) avancer({}, Z_FULL_FLUSH);
  sortie.resize(flux.total_out);
  deflateEnd(&flux);
  // Z_BUF_ERROR only means a call could make no progress, for example a flush with nothing left to
  // emit. The output written so far is still whole.
  if (code != Z_OK && code != Z_BUF_ERROR) return std::nullopt;
  return sortie;
}

std::uint32_t crc32Morceaux(const std::vector<std::string_view>& morceaux) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (const auto morceau : morceaux)
    for (std::size_t fait = 0; fait < morceau.size();) {
      // zlib takes lengths as uInt, so pieces are fed in chunks of at most 2^30 bytes, whatever
      // the size of size_t.
      const auto n = static_cast<uInt>(std::min<std::size_t>(morceau.size() - fait, 1u << 30));
      crc = crc32(crc, reinterpret_cast<const Bytef*>(morceau.data() + fait), n);
      fait += n;
    }
  return static_cast<std::uint32_t>(crc);
}

std::optional<std::pair<std::string, std::string>> gzipAutour(std::string_view tete, const DeflatePartage& partage) {
  auto tetedeflatee = deflaterSansFin({tete});
  if (!tetedeflatee) return std::nullopt;
  // Magic, deflate, no flags, no time, no extra flags, unknown system.
  std::string avant("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  avant += *tetedeflatee;
  // crc32_combine joins the head's CRC with the shared stream's CRC without reading the shared
  // bytes again, using the shared length.
  const uLong crc = crc32_combine(crc32Morceaux({tete}), partage.crc, static_cast<z_off_t>(partage.longueur));
  // This is the total uncompressed length. The trailer keeps only its low 32 bits, as gzip does.
  // For example, a 100-byte head and 5,000,000,000 shared bytes give 5,000,000,100, and
  // 705,032,804 is written.
  const std::uint64_t longueur = tete.size() + partage.longueur;
  // An empty final block (fixed codes, end of block), then CRC-32 and length, little-endian.
  std::string apres("\x03\x00", 2);
  for (const std::uint64_t valeur : {static_cast<std::uint64_t>(crc), longueur & 0xFFFFFFFFu})
    for (int octet = 0; octet < 4; ++octet) apres += static_cast<char>((valeur >> (8 * octet)) & 0xFF);
  // The answer is the gzip header with the deflated head, then the shared stream between the two,
  // then this trailer.
  return std::pair{std::move(avant), std::move(apres)};
}

}  // namespace mirelo
