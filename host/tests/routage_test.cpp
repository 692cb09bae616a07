// Routing of the LAN server: OPTIONS, the API under the state lock, the UI files
// with the entry document, and 405 for the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>

#include "lan/http.hpp"
#include "lan/sha256.hpp"

namespace mirelo {
namespace {

namespace fs = std::filesystem;

// The tag inserted into every served entry document; finding it in a body tells the entry document
// apart.
constexpr std::string_view MARQUEUR = "<meta name=\"mirelo-wifi-host\" content=\"1\" />";

// Fixed services: the first always returns the same value, the second 64 'a' characters, the third
// accepts every state write. Port 47820 matches the Host line that requete sends.
ContexteServeur contexte(TableActifs actifs = tableActifsEmbarquee(),
                         std::optional<fs::path> dossierDev = std::nullopt) {
  ServicesLan services{
      [] { return std::uint64_t{1'700'000'000'000}; },
      [] { return std::string(64, 'a'); },
      [](const EtatServeurWifi&) { return true; },
  };
  // A fresh EtatPartage per context keeps tests from sharing state.
  return {actifs, std::move(dossierDev), std::make_shared<EtatPartage>(), std::move(services), 47820};
}

// The request as the server reads it from the wire.
RequeteHttp requete(const std::string& ligne, const std::string& corps = "") {
  // Callers may slip extra header lines into ligne with "\r\n", as the Origin and Authorization
  // cases do. The Host and Content-Length lines then follow them.
  std::string octets =
      ligne + "\r\nHost: 192.168.1.20:47820\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
  std::size_t position = 0;
  // The reader borrows octets and position by reference, so it is only used inside this call; it
  // answers 0 once the bytes run out.
  auto r = lireRequete([&](char* tampon, std::size_t n) -> std::ptrdiff_t {
    const std::size_t k = std::min(n, octets.size() - position);
    std::memcpy(tampon, octets.data() + position, k);
    position += k;
    return static_cast<std::ptrdiff_t>(k);
  });
  EXPECT_TRUE(r) << ligne;
  // On failure the test is marked failed but goes on with an empty request.
  return r.value_or(RequeteHttp{});
}

std::string indexEmbarque() {
  const Actif* index = trouverActif(tableActifsEmbarquee(), "/index.html");
  EXPECT_NE(index, nullptr);
  // Gives "" when the entry is missing or fails to decompress.
  return index ? decompresser(*index).value_or("") : "";
}

TEST(RoutageStatique, GetAndHeadServeTheUi) {
  struct Cas {
    std::string ligne;
    int code;
    std::string type;
  };
  const std::string html = "text/html; charset=utf-8";
  // Entry paths get the HTML entry document, even GET on API paths that have no GET handler
  // (login) and HEAD on mutate. Files are typed by extension and the query is ignored. "..", raw
  // or percent-encoded, gives 404.
  const std::vector<Cas> cas = {
      {"GET / HTTP/1.1", 200, html},
      {"GET /rejoindre-equipe?invite=482913 HTTP/1.1", 200, html},
      {"GET /rejoindre-equipe/482913 HTTP/1.1", 200, html},
      {"GET /modules/budget HTTP/1.1", 200, html},
      {"GET /api/wifi/login HTTP/1.1", 200, html},
      {"HEAD /api/wifi/mutate HTTP/1.1", 200, html},
      {"GET /icones/aide.svg HTTP/1.1", 200, "image/svg+xml"},
      {"HEAD /icones/aide.svg HTTP/1.1", 200, "image/svg+xml"},
      {"GET /icones/aide.svg?v=2 HTTP/1.1", 200, "image/svg+xml"},
      {"GET /favicon.svg HTTP/1.1", 200, "image/svg+xml"},
      {"GET /icones/inexistante.svg HTTP/1.1", 404, "text/plain"},
      {"GET /../index.html HTTP/1.1", 404, "text/plain"},
      {"GET /icones/../index.html HTTP/1.1", 404, "text/plain"},
      {"GET /%2E%2E/index.html HTTP/1.1", 404, "text/plain"},
      {"GET /.. HTTP/1.1", 404, "text/plain"},
  };
  auto ctx = contexte();
  for (const auto& c : cas) {
    SCOPED_TRACE(c.ligne);
    const auto r = repondre(requete(c.ligne), ctx);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.typeContenu, c.type);
    if (c.code == 404) {
      EXPECT_EQ(r.corps, "Not Found");
    } else if (c.type == html) {
      EXPECT_NE(r.corps.find(MARQUEUR), std::string::npos);
    } else {
      // SVG bodies are read through corpsComplet rather than r.corps.
      const std::string corps = corpsComplet(r);
      EXPECT_TRUE(corps.starts_with("<svg")) << corps.substr(0, 40);
    }
  }
}

TEST(RoutageStatique, EntryDocumentCarriesTheMarkerBeforeTheHeadEnd) {
  std::string attendu = indexEmbarque();
  const std::size_t finHead = attendu.find("</head>");
  ASSERT_NE(finHead, std::string::npos);
  // The tag goes right before the first "</head>", and the served body must equal the result byte
  // for byte.
  attendu.insert(finHead, MARQUEUR);

  auto ctx = contexte();
  EXPECT_EQ(repondre(requete("GET /rejoindre-equipe?invite=482913 HTTP/1.1"), ctx).corps, attendu);
}

TEST(RoutageStatique, MarkerBeforeEveryHeadEndOrAtTheEnd) {
  const fs::path dossier = fs::temp_directory_path() / ("mirelo-routage-" + std::to_string(std::random_device{}()));
  fs::create_directories(dossier);
  // The tag goes before every "</head>"; "</HEAD>" in upper case is not matched, so the tag lands
  // at the end. Bytes that are not UTF-8 are replaced.
  const std::vector<std::pair<std::string, std::string>> cas = {
      {"<head></head><body></body>", "<head>" + std::string(MARQUEUR) + "</head><body></body>"},
      {"</head>a</head>", std::string(MARQUEUR) + "</head>a" + std::string(MARQUEUR) + "</head>"},
      {"<p>sans tete</p>", "<p>sans tete</p>" + std::string(MARQUEUR)},
      {"</HEAD>\xFF", "</HEAD>\xEF\xBF\xBD" + std::string(MARQUEUR)},
  };
  // An empty table with a development folder: the entry document comes from the folder.
  auto ctx = contexte(TableActifs{}, dossier);
  for (const auto& [index, attendu] : cas) {
    // Rewritten for each case in binary mode, so the bytes on disk are exactly the case's bytes.
    std::ofstream(dossier / "index.html", std::ios::binary) << index;
    const auto r = repondre(requete("GET / HTTP/1.1"), ctx);
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.corps, attendu) << index;
  }

  fs::remove(dossier / "index.html");
  // Without index.html, every entry path answers 404 with this text instead of falling back to the
  // embedded table.
  for (const char* ligne : {"GET / HTTP/1.1", "GET /modules/budget HTTP/1.1"}) {
    const auto r = repondre(requete(ligne), ctx);
    EXPECT_EQ(r.code, 404);
    EXPECT_EQ(r.typeContenu, "text/plain");
    EXPECT_EQ(r.corps, "index.html introuvable");
  }
  fs::remove_all(dossier);
}

TEST(RoutageMethodes, OptionsAnswersNoContentOnAnyPath) {
  auto ctx = contexte();
  for (const char* chemin : {"/", "/api/wifi/login", "/icones/aide.svg", "/nulle-part"}) {
    // OPTIONS gets 204 with an empty body, whatever the path, even one that leads nowhere.
    const std::string octets = ecrireReponse(repondre(requete(std::string("OPTIONS ") + chemin + " HTTP/1.1"), ctx));
    EXPECT_EQ(octets,
              "HTTP/1.1 204 No Content\r\n"
              "Content-Type: text/plain\r\n"
              "Content-Length: 0\r\n"
              "Cache-Control: no-store\r\n"
              "Connection: close\r\n"
              "\r\n")
        << chemin;
  }
}

TEST(RoutageMethodes, OtherMethodsOutsideTheApiAre405) {
  auto ctx = contexte();
  // Methods are case-sensitive ("get" is refused), and a wrong method on a static or an API path
  // is 405.
  for (const char* ligne : {"PUT / HTTP/1.1", "PUT /api/wifi/login HTTP/1.1", "POST /index.html HTTP/1.1",
                            "DELETE /api/wifi/snapshot HTTP/1.1", "POST /api/wifi/info HTTP/1.1",
                            "get / HTTP/1.1", "BREW /pot HTTP/1.1"}) {
    const auto r = repondre(requete(ligne, "{}"), ctx);
    EXPECT_EQ(r.code, 405) << ligne;
    EXPECT_EQ(r.typeContenu, "text/plain");
    EXPECT_EQ(r.corps, "Method Not Allowed");
  }
}

TEST(RoutageApi, EndpointsAnswerJson) {
  auto ctx = contexte();
  ctx.etat->etat.app_nom = "MIRELO Test";
  const auto info = repondre(requete("GET /api/wifi/info HTTP/1.1"), ctx);
  EXPECT_EQ(info.code, 200);
  EXPECT_EQ(info.typeContenu, "application/json; charset=utf-8");
  EXPECT_NE(info.corps.find("\"app_nom\":\"MIRELO Test\""), std::string::npos) << info.corps;

  // The path is compared once decoded.
  const auto encode = repondre(requete("GET /api/wifi/%69nfo HTTP/1.1"), ctx);
  EXPECT_EQ(encode.typeContenu, "application/json; charset=utf-8");
}

TEST(RoutageApi, HeadOnAnApiPathAnswersAsItsGet) {
  auto ctx = contexte();
  for (const char* chemin : {"/api/wifi/info", "/api/wifi/snapshot", "/api/wifi/salt?identifiant=x"}) {
    const auto get = repondre(requete(std::string("GET ") + chemin + " HTTP/1.1"), ctx);
    const auto head = repondre(requete(std::string("HEAD ") + chemin + " HTTP/1.1"), ctx);
    // HEAD must produce the very same headers as GET, Content-Length included.
    EXPECT_EQ(enTeteReponse(head), enTeteReponse(get)) << chemin;
    EXPECT_EQ(head.typeContenu, "application/json; charset=utf-8") << chemin;
  }
}

TEST(RoutageMethodes, FoldedHeaderLineIs400) {
  auto ctx = contexte();
  // A line folded onto the previous header is refused with 400 on every method, OPTIONS included.
  for (const char* ligne : {"GET / HTTP/1.1\r\nX-A: 1\r\n continued", "POST /api/wifi/login HTTP/1.1\r\n\tHost: a",
                            "OPTIONS / HTTP/1.1\r\nHost: a\r\n b"}) {
    const auto r = repondre(requete(ligne, "{}"), ctx);
    EXPECT_EQ(r.code, 400) << ligne;
    EXPECT_EQ(r.corps, "Bad Request");
  }
}

TEST(RoutageApi, EndpointsRunUnderTheStateLock) {
  auto ctx = contexte();
  bool appele = false;
  // Runs inside the logout handler; it checks the lock from another thread, because this thread is
  // the one the test expects to hold it.
  ctx.services.ecrireFichierEtat = [&](const EtatServeurWifi&) {
    appele = true;
    // Another thread must find the lock taken.
    auto libre = std::async(std::launch::async, [&] {
      const bool pris = ctx.etat->verrou.try_lock();
      if (pris) ctx.etat->verrou.unlock();
      return pris;
    });
    EXPECT_FALSE(libre.get());
    return true;
  };
  // The session stores the SHA-256 of "abc", so the bearer token "abc" finds it and the logout has
  // a change to write.
  ctx.etat->etat.sessions.push_back({{"token_sha256", sha256Hex("abc")}, {"revoquee", false}});  // a logout writes
  const auto r = repondre(requete("POST /api/wifi/logout HTTP/1.1\r\nAuthorization: Bearer abc", "{}"), ctx);
  EXPECT_EQ(r.code, 200);
  EXPECT_TRUE(appele);
  // The lock must be free again once repondre returns.
  EXPECT_TRUE(ctx.etat->verrou.try_lock()) << "released once answered";
  ctx.etat->verrou.unlock();
}

TEST(RoutageHote, OnlyTheServersOwnNames) {
  // Accepted: localhost in any case and IPv4 addresses written as four decimal parts, each with
  // exactly the server's port. Refused: other names, a missing or wrong port, trailing bytes,
  // bracketed IPv6, a trailing dot and hex or three-part addresses.
  const std::vector<std::pair<std::string, bool>> cas = {
      {"192.168.1.20:47820", true},   {"127.0.0.1:47820", true},       {"localhost:47820", true},
      {"LocalHost:47820", true},      {"10.0.0.5:47820", true},        {"attacker.example:47820", false},
      {"lan.test:47820", false},      {"192.168.1.20", false},         {"192.168.1.20:80", false},
      {"192.168.1.20:47820x", false}, {"192.168.1.20:", false},        {"", false},
      {"1.2.3:47820", false},         {"127.0.0.1.nip.io:47820", false}, {"[::1]:47820", false},
      {"localhost.:47820", false},    {"0x7f.0.0.1:47820", false},     {"localhost:47820:47820", false},
  };
  for (const auto& [hote, accepte] : cas) EXPECT_EQ(hoteAutorise(hote, 47820), accepte) << hote;

  // Another name is refused on every route, before anything else is looked at.
  auto ctx = contexte();
  for (const char* ligne : {"GET / HTTP/1.1", "GET /index.html HTTP/1.1", "OPTIONS /api/wifi/login HTTP/1.1",
                            "GET /api/wifi/info HTTP/1.1", "GET /api/wifi/salt?identifiant=awa HTTP/1.1",
                            "POST /api/wifi/rejoindre HTTP/1.1", "POST /api/wifi/login HTTP/1.1",
                            "POST /api/wifi/logout HTTP/1.1", "GET /api/wifi/snapshot HTTP/1.1",
                            "POST /api/wifi/mutate HTTP/1.1", "PUT / HTTP/1.1"}) {
    // An unknown or empty Host gets 421 on every route before method, path or body is looked at.
    for (const char* hote : {"attacker.example:47820", ""}) {
      RequeteHttp r = requete(ligne, "{}");
      r.hote = hote;
      const auto reponse = repondre(r, ctx);
      EXPECT_EQ(reponse.code, 421) << ligne << " " << hote;
      EXPECT_EQ(reponse.corps, R"({"ok":false,"erreur":"Hôte non reconnu."})");
      EXPECT_NE(ecrireReponse(reponse).find("HTTP/1.1 421 Misdirected Request\r\n"), std::string::npos);
    }
  }
}

TEST(RoutageApi, BodiesOverTheLimitsAre413) {
  auto ctx = contexte();
  std::string objets = "[";
  while (objets.size() < 2'000'000) objets += "{},";
  objets += "{}]";
  RequeteHttp annonce = requete("POST /api/wifi/login HTTP/1.1");
  annonce.tropVolumineuse = true;
  RequeteHttp statique = requete("GET / HTTP/1.1");
  statique.tropVolumineuse = true;
  // The join body of 20,000 spaces and the mutate array are over their limits. A request the
  // reader marked tropVolumineuse gets 413 on an API path and on a static path alike.
  for (const auto& r : {requete("POST /api/wifi/rejoindre HTTP/1.1", std::string(20'000, ' ')),
                        requete("POST /api/wifi/mutate HTTP/1.1", objets), annonce, statique}) {
    const auto reponse = repondre(r, ctx);
    EXPECT_EQ(reponse.code, 413) << r.chemin;
    EXPECT_EQ(reponse.corps, R"({"ok":false,"erreur":"Requête trop volumineuse."})");
    EXPECT_NE(ecrireReponse(reponse).find("HTTP/1.1 413 Payload Too Large\r\n"), std::string::npos);
  }
}

TEST(RoutageCadrage, RefusedFramingIsAnsweredBeforeAnythingElse) {
  auto ctx = contexte();
  const struct {
    int refus;
    std::string ligne;
  } cas[] = {{400, "HTTP/1.1 400 Bad Request\r\n"},
             {414, "HTTP/1.1 414 URI Too Long\r\n"},
             {505, "HTTP/1.1 505 HTTP Version Not Supported\r\n"}};
  for (const auto& c : cas) {
    RequeteHttp r = requete("POST /api/wifi/login HTTP/1.1");
    // The framing refusal must win over the Host check.
    r.hote = "ailleurs.example:80";  // would be 421 otherwise
    r.refusCadrage = c.refus;
    EXPECT_TRUE(ecrireReponse(repondre(r, ctx)).starts_with(c.ligne)) << c.refus;
  }
}

// A page of another site, opened in a collaborator's browser, can reach the server: its
// requests are refused before anything is counted or changed; scripts send neither header.
TEST(RoutageApi, ForeignOriginAndNonJsonBodiesAreRefusedFirst) {
  auto ctx = contexte();
  auto& etat = ctx.etat->etat;
  etat.comptes = {{{"id", "c-awa"}, {"identifiant", "awa"}, {"pin_hash_hex", std::string(64, 'a')}, {"actif", true}}};
  etat.invitations = {{{"code", "482913"}, {"collaborateur_id", "c-awa"}, {"statut", "active"}}};
  const struct {
    std::string entetes;
    int code;
  } cas[] = {
      {"", 200},
      {"\r\nOrigin: http://192.168.1.20:47820", 200},
      {"\r\nOrigin: HTTP://192.168.1.20:47820", 200},
      {"\r\nContent-Type: application/json", 200},
      {"\r\nContent-Type: Application/JSON ; charset=utf-8", 200},
      {"\r\nOrigin: http://attacker.example", 403},
      {"\r\nOrigin: null", 403},
      {"\r\nOrigin: http://192.168.1.20:47821", 403},
      {"\r\nOrigin: https://192.168.1.20:47820", 403},
      {"\r\nOrigin: http://attacker.example\r\nContent-Type: application/json", 403},
      {"\r\nContent-Type: text/plain", 415},
      {"\r\nContent-Type: text/plain;charset=UTF-8", 415},
      {"\r\nContent-Type: application/x-www-form-urlencoded", 415},
      {"\r\nContent-Type: application/jsonx", 415},
      {"\r\nContent-Type: ", 415},
  };
  const std::map<int, std::string> messages = {
      {403, R"({"ok":false,"erreur":"Origine non autorisée."})"},
      {415, R"({"ok":false,"erreur":"Type de contenu non pris en charge : envoyez du JSON."})"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.entetes);
    // Resets the invitation so a successful join in one case leaves the next case free to join.
    etat.invitations[0]["statut"] = "active";
    etat.invitations_modifiees = false;
    const auto rejoindre = repondre(requete("POST /api/wifi/rejoindre HTTP/1.1" + c.entetes, R"({"code":"482913"})"), ctx);
    EXPECT_EQ(rejoindre.code, c.code);
    const auto login = repondre(
        requete("POST /api/wifi/login HTTP/1.1" + c.entetes, R"({"identifiant":"awa","pin_hash_hex":"faux"})"), ctx);
    // Accepted login requests still carry a wrong PIN hash, so they fail with 401.
    EXPECT_EQ(login.code, c.code == 200 ? 401 : c.code);
    if (c.code == 200) continue;
    EXPECT_EQ(rejoindre.corps, messages.at(c.code));
    EXPECT_EQ(etat.invitations[0]["statut"], "active") << "the join changed nothing";
    EXPECT_FALSE(etat.invitations_modifiees);
  }
  // Only the accepted rows counted a failed login.
  EXPECT_EQ(etat.tentatives.logins.at({"awa", ""}).echecs, 5u);

  // GET endpoints: another site's Origin is refused before the salt allowance is touched;
  // a Content-Type on a GET does not matter.
  etat.tentatives = {};
  EXPECT_EQ(repondre(requete("GET /api/wifi/salt?identifiant=awa HTTP/1.1\r\nOrigin: http://a.example"), ctx).code, 403);
  EXPECT_EQ(repondre(requete("HEAD /api/wifi/salt?identifiant=awa HTTP/1.1\r\nOrigin: http://a.example"), ctx).code, 403);
  // The refused salt requests left no trace in demandes.
  EXPECT_TRUE(etat.tentatives.demandes.empty());
  // On a GET, a Content-Type header is not checked.
  EXPECT_EQ(repondre(requete("GET /api/wifi/salt?identifiant=awa HTTP/1.1\r\nContent-Type: text/plain"), ctx).code, 200);
  const auto refus = ecrireReponse(repondre(requete("POST /api/wifi/login HTTP/1.1\r\nContent-Type: text/plain", "{}"), ctx));
  EXPECT_TRUE(refus.starts_with("HTTP/1.1 415 Unsupported Media Type\r\n")) << refus;
}

}  // namespace
}  // namespace mirelo
