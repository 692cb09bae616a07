// The LAN server's HTTP layer without sockets: reading one request through a
// read function, the answer's bytes, and routing to the API or the UI files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/actifs.hpp"
#include "lan/etat_serveur_wifi.hpp"

namespace mirelo {

inline constexpr std::size_t TAILLE_LECTURE_HTTP = 4096;
inline constexpr std::size_t TAILLE_MAX_ENTETES_HTTP = 65535;
inline constexpr std::uint64_t TAILLE_MAX_CORPS_HTTP = 4 * 1024 * 1024;
inline constexpr std::size_t TAILLE_MAX_CIBLE_HTTP = 8192;

struct RequeteHttp {
  std::string methode;
  std::string chemin;                 // decoded path
  std::string requete;                // raw text after the first "?", "" when none
  std::optional<std::string> jeton;   // bearer token, when the authorization header carries one
  std::string corps;                  // exactly the announced length, or empty when too long
  std::string hote{};                 // the Host header, "" when none
  std::string adressePair{};          // the peer's address as the socket gives it
  bool enTeteReplie = false;          // a header line began with white space: answered 400
  bool tropVolumineuse = false;       // announced a body over the limit; nothing of it was read
  std::string siAucuneCorrespondance{};  // the If-None-Match header, "" when none
  bool accepteGzip = false;           // Accept-Encoding names gzip with a non-zero weight
  // Not 0 when the request cannot be framed without doubt (400), names another protocol
  // version (505) or a target too long (414): answered with this code, its body left unread.
  int refusCadrage = 0;
  std::optional<std::string> origine{};      // the Origin header, when present
  std::optional<std::string> typeContenu{};  // the Content-Type header, when present
};

struct ReponseHttp {
  int code = 200;
  std::string typeContenu;
  std::string corps;
  std::string etag{};        // sent as ETag when not empty
  bool gzip = false;         // the body is gzip-compressed: Content-Encoding and Vary are sent
  // Sent as Retry-After: every 429 and 503 carries it (1 s when none is set), others when set.
  std::uint32_t reessayerApresS = 0;
  // The rest of the body after `corps`: texts kept by the state, sent without a copy.
  std::vector<TextePartage> suite{};
  // Work left for after the state lock is let go (writing out and compressing the snapshot's
  // shared parts): whoever took the lock runs it once it has let the lock go, before sending.
  std::function<void(ReponseHttp&)> aFinir{};
};

std::size_t tailleCorps(const ReponseHttp& reponse);
// `corps` and `suite` as one text.
std::string corpsComplet(const ReponseHttp& reponse);

// One read of at most n bytes into the buffer: the count read, 0 at the end of
// the stream, negative on failure (a timeout included).
using FonctionLecture = std::function<std::ptrdiff_t(char* tampon, std::size_t n)>;

// The largest body taken for a decoded path.
using LimiteCorps = std::function<std::uint64_t(std::string_view chemin)>;

// Reads one request as its bytes arrive, without any I/O: the server feeds it what its
// socket gives, lireRequete what a read function gives.
class LecteurRequete {
 public:
  enum class Etape {
    encore,    // more bytes are needed
    fermer,    // close the connection without an answer
    limite,    // the headers are read: the body waits for its limit (limiter)
    complete,  // requete() is ready
  };

  // Takes the next bytes; in the `limite` step they wait for the limit like the body's first bytes.
  Etape ajouter(std::string_view octets);
  // Sets the largest body taken: one announced longer is not read (tropVolumineuse).
  Etape limiter(std::uint64_t limiteCorps);
  // The peer ended its stream: during the body, what arrived is the body.
  Etape terminer();

  Etape etape() const { return etape_; }
  bool entetesLus() const { return finEntetes_ != std::string::npos; }
  std::uint64_t longueurAnnoncee() const { return longueur_; }
  RequeteHttp& requete() { return requete_; }

 private:
  Etape lireEntetes();

  Etape etape_ = Etape::encore;
  std::string tampon_;  // the header block as it arrives, then the body's first bytes until its limit is set
  std::size_t finEntetes_ = std::string::npos;
  std::uint64_t longueur_ = 0;
  RequeteHttp requete_;
};

// Reads one request through the read function; nullopt when the connection must be closed
// without an answer. A body announced longer than the limit (TAILLE_MAX_CORPS_HTTP by default) is not read.
std::optional<RequeteHttp> lireRequete(const FonctionLecture& lire, const LimiteCorps& limite = nullptr);

// Pieces of the reader, public for the tests, the fuzz target and the API.
// Plain decimal digits; nullopt for anything else (a sign, a space inside, nothing at all).
// A number too large for 64 bits reads as the largest one.
std::optional<std::uint64_t> longueurContenu(std::string_view valeur);
std::optional<std::string> jetonBearer(std::string_view valeur);
std::string decoderChemin(std::string_view brut);  // "%xx" and "+", then UTF-8 with replacements
std::string texteUtf8Valide(std::string_view octets);  // invalid sequences replaced by U+FFFD
bool accepteGzip(std::string_view valeur);  // an Accept-Encoding value names gzip (or *) with q > 0
// True when an If-None-Match value lists the entity tag (weak or strong) or is "*".
bool etagCorrespond(std::string_view siAucuneCorrespondance, std::string_view etag);
// Gzip answers are one member made of pieces: a part compressed once and shared by many
// answers, and a few bytes of each answer's own around it.
// The raw deflate stream of the pieces (zlib, default level) with every block closed by a full
// flush and no final block: it refers to nothing before it, so it can follow any bytes inside
// another stream. nullopt when zlib fails.
std::optional<std::string> deflaterSansFin(const std::vector<std::string_view>& morceaux);
std::uint32_t crc32Morceaux(const std::vector<std::string_view>& morceaux);
// One gzip member holding `tete` then what `partage` holds: the bytes to send before `partage`
// (header and `tete` compressed) and after it (the final block and the trailer).
std::optional<std::pair<std::string, std::string>> gzipAutour(std::string_view tete, const DeflatePartage& partage);

// The answer's bytes. A HEAD answer keeps the headers of the GET answer and drops the body.
std::string ecrireReponse(const ReponseHttp& reponse, bool avecCorps = true);
// The status line and headers alone: a server sends them, then the body as it stands, without copying it.
std::string enTeteReponse(const ReponseHttp& reponse);
ReponseHttp reponseJson(int code, const nlohmann::ordered_json& corps);
// Compact JSON text; invalid UTF-8 in a text that came from outside is replaced, never thrown on.
std::string texteJson(const nlohmann::ordered_json& valeur);
ReponseHttp reponseTexte(int code, std::string corps);

// What the API needs from outside: the clock, fresh tokens and the state file.
struct ServicesLan {
  std::function<std::uint64_t()> maintenantMs;                      // ms since 1970-01-01 UTC
  std::function<std::string()> nouveauJeton;                        // 64 lower-case hex characters
  std::function<bool(const EtatServeurWifi&)> ecrireFichierEtat;    // called with the lock held; false: not on disk
  // Compresses the snapshot's shared parts, without the lock; deflaterSansFin when empty. Tests hold it open.
  using Deflater = std::function<std::optional<std::string>(const std::vector<std::string_view>&)>;
  Deflater deflater{};
};

// Everything a connection needs to be answered.
struct ContexteServeur {
  TableActifs actifs;
  std::optional<std::filesystem::path> dossierDev;  // development builds only
  std::shared_ptr<EtatPartage> etat;
  ServicesLan services;
  std::uint16_t port = 0;  // the listening port, the only one a Host header may name
};

// True when a Host header names this server by an IPv4 address, localhost or
// 127.0.0.1, with its port: a page of another name (DNS rebinding) is refused.
bool hoteAutorise(std::string_view hote, std::uint16_t port);

// True when answering takes the state (an API route); the server answers the others (files
// served from memory, refusals) on the thread that read them, without a hand-off.
bool demandeEtat(const RequeteHttp& requete);

// 421 for another host, OPTIONS, then the API (403 for another site's page, 415 for a
// POST body that is not JSON, then the body parsed, then the state lock), then GET/HEAD
// static serving, else 405.
ReponseHttp repondre(const RequeteHttp& requete, ContexteServeur& contexte);
// The same without waiting for a collaborator's operation: it joins the next write of the
// state file and nullopt is returned; `fin` gets its answer once that write is done, maybe on
// another thread. The request must outlive that call.
using FinOperation = std::function<void(ReponseHttp)>;
std::optional<ReponseHttp> repondreOuMettreEnFile(const RequeteHttp& requete, ContexteServeur& contexte,
                                                  FinOperation fin);

}  // namespace mirelo
