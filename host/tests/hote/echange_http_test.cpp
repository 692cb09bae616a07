// Request heads and bridge injection of the test host, without sockets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "echange_http.hpp"

namespace mirelo::hote {
namespace {

// Header-name case and the spaces around a value are ignored, and the query stays part of the
// target.
TEST(LireEntete, ReadsMethodTargetAndTheHeadersItNeeds) {
  const auto entete = lireEntete(
      "POST /__hote/invoke?x=1 HTTP/1.1\r\nHost: a\r\ncontent-LENGTH:  42 \r\n"
      "Content-Type: application/json\r\n\r\n");
  ASSERT_TRUE(entete);
  EXPECT_EQ(entete->methode, "POST");
  EXPECT_EQ(entete->cible, "/__hote/invoke?x=1");
  EXPECT_EQ(entete->longueurCorps, 42u);
  EXPECT_EQ(entete->typeContenu, "application/json");
  EXPECT_FALSE(entete->transfertFragmente);

  // Any Transfer-Encoding sets the flag, whatever its value.
  const auto fragmente = lireEntete("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
  ASSERT_TRUE(fragmente);
  EXPECT_TRUE(fragmente->transfertFragmente);
}

// Each head fails at a different step: version, protocol, origin form, missing colon, then four
// Content-Length values that from_chars cannot fully parse into size_t.
TEST(LireEntete, RefusesMalformedHeads) {
  for (const char* tete : {
           "GET /\r\n\r\n",                                   // no version
           "GET / FTP/1.0\r\n\r\n",                           // not HTTP
           "GET http://ailleurs/ HTTP/1.1\r\n\r\n",           // absolute form
           "GET / HTTP/1.1\r\nSans deux-points\r\n\r\n",      // header without ':'
           "POST / HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n",
           "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
           "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n",
           "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       })
    EXPECT_FALSE(lireEntete(tete)) << tete;
}

TEST(Repondre, OnlyTheLoopbackNamesOfThePort) {
  const std::vector<std::pair<std::string, bool>> cas = {
      {"127.0.0.1:8123", true},        {"localhost:8123", true},     {"LOCALHOST:8123", true},
      {"attacker.example:8123", false}, {"lan.test:8123", false},     {"127.0.0.1:8124", false},
      {"127.0.0.1", false},            {"192.168.1.20:8123", false}, {"", false},
  };
  for (const auto& [nom, accepte] : cas) EXPECT_EQ(hoteLocal(nom, 8123), accepte) << nom;

  Hote hote;
  hote.port = 8123;
  // The third head has no Host, so hote is empty and also gets 421. The command body is never
  // looked at.
  for (const char* tete : {"GET / HTTP/1.1\r\nHost: attacker.example:8123\r\n\r\n",
                           "POST /__hote/invoke HTTP/1.1\r\nHost: attacker.example:8123\r\n\r\n",
                           "GET /index.html HTTP/1.1\r\n\r\n"}) {
    const auto entete = lireEntete(tete);
    ASSERT_TRUE(entete) << tete;
    const auto r = repondre(hote, *entete, R"({"cmd":"demarrer_serveur_wifi","args":{}})");
    EXPECT_EQ(r.statut, 421) << tete;
    EXPECT_EQ(r.corps, R"({"ok":false,"erreur":"Hôte non reconnu."})");
  }
}

// Hote's constructor installs a notifier that stores the text. The command itself returns true,
// and the notification path then returns the stored text under the lock.
TEST(Repondre, RecordsTheLastNotification) {
  Hote hote;
  hote.port = 8123;
  const auto lireDerniere = [&] {
    return repondre(hote, *lireEntete("GET /__hote/derniere-notification HTTP/1.1\r\nHost: 127.0.0.1:8123\r\n\r\n"), "")
        .corps;
  };
  EXPECT_EQ(lireDerniere(), R"({"ok":true,"valeur":null})");
  auto invoke = lireEntete(
      "POST /__hote/invoke HTTP/1.1\r\nHost: 127.0.0.1:8123\r\nContent-Type: application/json\r\n\r\n");
  ASSERT_TRUE(invoke);
  EXPECT_EQ(repondre(hote, *invoke, R"({"cmd":"notifier_echeances","args":{"texte":"2 échéances en retard"}})").corps,
            R"({"ok":true,"valeur":true})");
  EXPECT_EQ(lireDerniere(), R"({"ok":true,"valeur":"2 échéances en retard"})");
}

TEST(InjecterPont, PutsTheBridgeRightAfterTheHeadTag) {
  struct Cas {
    std::string html;
    std::string avant;  // what precedes the script
  };
  // Each case checks that the script lands right after the expected prefix, and that cutting it
  // out restores the input exactly.
  for (const Cas& cas : std::initializer_list<Cas>{
           {"<!doctype html><html><head><title>t</title></head></html>", "<!doctype html><html><head>"},
           {"<html><HEAD lang=\"fr\"><meta></HEAD></html>", "<html><HEAD lang=\"fr\">"},
           {"<html><header>x</header><head>", "<html><header>x</header><head>"},
           {"<p>sans en-tête</p>", ""},
       }) {
    const std::string resultat = injecterPont(cas.html);
    ASSERT_TRUE(resultat.starts_with(cas.avant + "<script src=\"/__hote/pont.js\"></script>")) << resultat;
    const auto fin = resultat.find("</script>") + 9;
    EXPECT_EQ(cas.avant + resultat.substr(fin), cas.html);
  }
}

}  // namespace
}  // namespace mirelo::hote
