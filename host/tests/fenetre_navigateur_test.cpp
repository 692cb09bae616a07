// The browser window's local server: who reaches the host's commands, and what the
// page is served. Requests go through the same reader as on the socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "assets/actifs.hpp"
#include "window/navigateur/reponses_navigateur.hpp"

namespace mirelo::navigateur {
namespace {

// The secret every allowed case presents; the refused cases use 64 'b' characters, its first 32
// characters, or this string plus one more 'a', so a match needs the same length and every
// character equal.
const std::string secret(64, 'a');
const std::string hoteServeur = "127.0.0.1:" + std::to_string(PORT_NAVIGATEUR);
// The Origin the command path requires. It is compared whole, so another local port or the literal
// null is refused.
const std::string origineServeur = "http://" + hoteServeur;

// A page server with the embedded assets and the test secret. Its command callback records each
// name and echoes args back, failing only for "en_echec", so a test can count which requests
// reached a command.
struct Essai {
  ServeurPage page;
  std::vector<std::string> commandes;  // names of the commands run

  Essai() {
    page.actifs = tableActifsEmbarquee();
    page.secret = secret;
    // The callback captures this, so an Essai must be built in place and never copied or moved. A
    // copy's page would still push names into the original's list.
    page.invoquer = [this](const std::string& nom, const nlohmann::json& args) {
      commandes.push_back(nom);
      // The failure text must come back unchanged inside the JSON body, as
      // CommandResultsAndMalformedCalls checks.
      if (nom == "en_echec") return ResultatCommande::echec("Écriture fichier impossible : disque plein");
      return ResultatCommande::succes(args);
    };
  }

  // `brut`: the request line and headers, without the blank line; the body follows it.
  ReponseHttp repondre(const std::string& brut, const std::string& corps = "") {
    // Content-Length is always appended here, so callers end their header block with CRLF and
    // leave that header out. An empty body gives "Content-Length: 0".
    auto octets = std::make_shared<std::string>(brut + "Content-Length: " + std::to_string(corps.size()) +
                                                "\r\n\r\n" + corps);
    // Shared pointers let the copyable reader lambda keep the bytes and the read offset. Each call
    // hands out up to n bytes and advances, then returns 0 once everything has been read.
    auto position = std::make_shared<std::size_t>(0);
    const auto requete = lireRequete(
        [octets, position](char* tampon, std::size_t n) -> std::ptrdiff_t {
          // For example, with 100 bytes and the position at 90, a request for 16384 gives k = 10,
          // and the next call gives 0.
          const std::size_t k = std::min(n, octets->size() - *position);
          std::memcpy(tampon, octets->data() + *position, k);
          *position += k;
          return static_cast<std::ptrdiff_t>(k);
        },
        limiteCorpsPage);
    // A head the reader rejects fails the test and yields a default ReponseHttp instead of
    // reaching repondrePage.
    EXPECT_TRUE(requete);
    return requete ? repondrePage(*requete, page) : ReponseHttp{};
  }
};

// A nullopt Host, Origin or key leaves its header out, and an empty type drops Content-Type, which
// is how the GET requests below are built.
std::string entetes(const std::string& ligne, const std::optional<std::string>& hote,
                    const std::optional<std::string>& origine, const std::optional<std::string>& cle,
                    const std::string& type = "application/json") {
  std::string brut = ligne + "\r\n";
  if (hote) brut += "Host: " + *hote + "\r\n";
  if (origine) brut += "Origin: " + *origine + "\r\n";
  if (cle) brut += "Authorization: Bearer " + *cle + "\r\n";
  if (!type.empty()) brut += "Content-Type: " + type + "\r\n";
  return brut;
}

// A well-formed call whose args is an object, so the echoing stub returns {"x":1} as the value.
const std::string appel = R"({"cmd":"etat_serveur_wifi","args":{"x":1}})";

TEST(AccesPont, OnlyThisServersOwnPageWithTheSecretRunsACommand) {
  const std::string invoke = "POST /__hote/invoke HTTP/1.1";
  struct Cas {
    const char* nom;
    std::string ligne;
    std::optional<std::string> hote, origine, cle;
    int code;
  };
  // Each row changes one of Host, Origin, secret or request line from the allowed set. The last
  // two rows pass the access check and then get 404 and 405, so access is checked before routing.
  // The escaped path is refused without the secret, unlike a plain page request, so it is still
  // treated as a bridge path.
  const std::vector<Cas> cas = {
      {"all three right", invoke, hoteServeur, origineServeur, secret, 200},
      {"no secret", invoke, hoteServeur, origineServeur, std::nullopt, 403},
      {"wrong secret", invoke, hoteServeur, origineServeur, std::string(64, 'b'), 403},
      {"the secret's first half", invoke, hoteServeur, origineServeur, secret.substr(0, 32), 403},
      {"the secret and more", invoke, hoteServeur, origineServeur, secret + "a", 403},
      {"Host localhost", invoke, "localhost:" + std::to_string(PORT_NAVIGATEUR), origineServeur, secret, 403},
      {"Host of another port", invoke, "127.0.0.1:47811", origineServeur, secret, 403},
      {"Host of another name (rebinding)", invoke, "mirelo.evil.test:" + std::to_string(PORT_NAVIGATEUR),
       origineServeur, secret, 403},
      {"no Host", invoke, std::nullopt, origineServeur, secret, 403},
      {"foreign Origin", invoke, hoteServeur, "http://evil.test", secret, 403},
      {"Origin of another local port", invoke, hoteServeur, "http://127.0.0.1:47811", secret, 403},
      {"Origin null (sandboxed frame)", invoke, hoteServeur, "null", secret, 403},
      {"no Origin", invoke, hoteServeur, std::nullopt, secret, 403},
      {"foreign preflight", "OPTIONS /__hote/invoke HTTP/1.1", hoteServeur, "http://evil.test", std::nullopt, 403},
      {"another bridge path without the secret", "GET /__hote/pont.js HTTP/1.1", hoteServeur, origineServeur,
       std::nullopt, 403},
      {"the bridge path written with escapes", "POST /%5F%5Fhote/invoke HTTP/1.1", hoteServeur, origineServeur,
       std::nullopt, 403},
      {"another bridge path, allowed", "GET /__hote/autre HTTP/1.1", hoteServeur, origineServeur, secret, 404},
      {"GET on the command path, allowed", "GET /__hote/invoke HTTP/1.1", hoteServeur, origineServeur, secret, 405},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Essai essai;
    const auto reponse =
        essai.repondre(entetes(c.ligne, c.hote, c.origine, c.cle), c.ligne.starts_with("POST") ? appel : "");
    EXPECT_EQ(reponse.code, c.code);
    // Exactly one command runs for a 200 and none otherwise, so a refusal always happens before
    // invocation.
    EXPECT_EQ(essai.commandes.size(), c.code == 200 ? 1u : 0u);
    if (c.code == 403) {
      EXPECT_EQ(reponse.corps, R"({"ok":false,"erreur":"Accès refusé"})");
    }
  }
}

TEST(AccesPont, CommandResultsAndMalformedCalls) {
  const auto avec = [](const std::string& type) {
    return entetes("POST /__hote/invoke HTTP/1.1", hoteServeur, origineServeur, secret, type);
  };
  // One Essai serves every call, so the final count totals them. The echo and the failing command
  // run, while the 415 and both 400 cases never reach the callback.
  Essai essai;
  auto reponse = essai.repondre(avec("application/json"), appel);
  EXPECT_EQ(reponse.corps, R"({"ok":true,"valeur":{"x":1}})");
  // A command's failure is its French text, exactly, with 200: the page rejects with it.
  reponse = essai.repondre(avec("application/json; charset=utf-8"), R"({"cmd":"en_echec"})");
  EXPECT_EQ(reponse.code, 200);
  EXPECT_EQ(reponse.corps, R"({"ok":false,"erreur":"Écriture fichier impossible : disque plein"})");
  EXPECT_EQ(essai.repondre(avec("text/plain"), appel).code, 415);  // what a cross-site form could send
  // Truncated JSON and an array args are both refused with 400 before any command runs.
  EXPECT_EQ(essai.repondre(avec("application/json"), "{\"cmd\":").code, 400);
  EXPECT_EQ(essai.repondre(avec("application/json"), R"({"cmd":"x","args":[1]})").code, 400);
  EXPECT_EQ(essai.commandes.size(), 2u);
}

TEST(PageServie, TheUiWithTheBridgeScriptForAnyHost) {
  // Both this server's host and an unrelated one get the page, because the host and origin checks
  // guard only the bridge paths.
  Essai essai;
  for (const std::string& hote : {hoteServeur, std::string("localhost:1234")}) {
    SCOPED_TRACE(hote);
    for (const char* chemin : {"/", "/rejoindre-equipe"}) {  // a client-side route loads the application
      const auto reponse = essai.repondre(entetes(std::string("GET ") + chemin + " HTTP/1.1", hote, {}, {}, ""));
      ASSERT_EQ(reponse.code, 200);
      EXPECT_TRUE(reponse.typeContenu.starts_with("text/html"));
      const auto script = reponse.corps.find("<script src=\"/__pont.js\"></script>");
      ASSERT_NE(script, std::string::npos);
      EXPECT_LT(script, reponse.corps.find("type=\"module\""));  // before the application
    }
  }
  const auto script = essai.repondre(entetes("GET /__pont.js HTTP/1.1", hoteServeur, {}, {}, ""));
  EXPECT_EQ(script.code, 200);
  EXPECT_EQ(script.typeContenu, "application/javascript; charset=utf-8");
  // The script is public, so it must not embed the secret. The secret appears only in the start
  // address fragment tested below.
  EXPECT_EQ(script.corps.find(secret), std::string::npos);
  EXPECT_EQ(essai.repondre(entetes("POST / HTTP/1.1", hoteServeur, {}, {}, ""), "x").code, 413);  // no body here
  EXPECT_EQ(essai.repondre(entetes("DELETE / HTTP/1.1", hoteServeur, {}, {}, "")).code, 405);
  EXPECT_TRUE(essai.commandes.empty());

  // Passing true includes the body. Only the head, up to the blank line, is searched for the
  // security headers.
  const std::string octets = octetsReponsePage(essai.repondre(entetes("GET / HTTP/1.1", hoteServeur, {}, {}, "")), true);
  const std::string tete = octets.substr(0, octets.find("\r\n\r\n"));
  EXPECT_NE(tete.find("\r\nContent-Security-Policy: default-src 'self'"), std::string::npos);
  EXPECT_NE(tete.find("\r\nX-Content-Type-Options: nosniff"), std::string::npos);
}

TEST(AdresseDepart, TheSecretTravelsInTheFragmentOnly) {
  ServeurPage page;
  page.secret = secret;
  // A browser never sends a URL fragment in its requests, so the secret stays out of request lines
  // and server logs.
  EXPECT_EQ(adresseDepart(page), origineServeur + "/#cle=" + secret);
}

}  // namespace
}  // namespace mirelo::navigateur
