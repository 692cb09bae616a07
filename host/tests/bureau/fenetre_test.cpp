/*
 * Tests for the window layer: which navigations may stay in the web view, how the app scheme maps
 * to asset paths, how bridge messages are checked and dispatched, and how messages are sorted to
 * run on or off the main loop. It also checks that work runs on a thread with the requested stack,
 * and that an application context is built only from a readable entry page. FenetreFactice stands
 * in for a real window so bridge calls can run without one.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <utility>

#include "window/contexte_application.hpp"
#include "window/fil_pile.hpp"
#include "window/pont.hpp"
#include "window/schema_app.hpp"

namespace mirelo {
namespace {

TEST(SchemaApp, NavigationResteDansLApplication) {
  // Only the exact app host stays in the view; lookalike hosts such as "app.autre" or a userinfo
  // form "app@autre" are refused, blob URLs pass only when their origin is the app, and only two
  // about: pages pass.
  const std::pair<const char*, bool> cas[] = {
      {"mirelo://app/index.html", true},
      {"mirelo://app/rejoindre-equipe?invite=123456", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"blob:mirelo://app/5f0c0a3e-1d2b-4c5d-8e9f-0a1b2c3d4e5f", true},
      {"mirelo://autre/index.html", false},
      {"mirelo://app.autre/index.html", false},
      {"mirelo://app@autre/index.html", false},
      {"https://wa.me/22500000000", false},
      {"https://www.mirelo.app/", false},
      {"http://127.0.0.1:47820/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<p>x</p>", false},
      {"blob:https://exemple.org/5f0c0a3e", false},
      {"about:config", false},
  };
  // Each failing case reports its URI.
  for (const auto& [uri, attendu] : cas) EXPECT_EQ(navigationAutorisee(uri), attendu) << uri;
}

TEST(SchemaApp, CheminDemandeDuSchema) {
  // The expected path drops query and fragment and is percent-decoded, e.g.
  // "mon%20logo.svg?v=2#haut" gives "/assets/mon logo.svg"; a bare host gives "/", malformed
  // escapes stay as written, and any other host, port or scheme gives nullopt.
  const std::pair<const char*, std::optional<std::string>> cas[] = {
      {"mirelo://app/index.html", "/index.html"},
      {"mirelo://app/assets/mon%20logo.svg?v=2#haut", "/assets/mon logo.svg"},
      {"mirelo://app/rejoindre-equipe?invite=123456", "/rejoindre-equipe"},
      {"mirelo://app", "/"},
      {"mirelo://app/%zz%4", "/%zz%4"},
      {"mirelo://application/index.html", std::nullopt},
      {"mirelo://app:8080/index.html", std::nullopt},
      {"mirelo://autre/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
  };
  for (const auto& [uri, attendu] : cas) EXPECT_EQ(cheminDemande(uri), attendu) << uri;
  // adresseApp joins the app origin and the relative name with a slash.
  EXPECT_EQ(adresseApp("index.html"), "mirelo://app/index.html");
}

// Both overrides do nothing; capturer never calls its callback.
struct FenetreFactice final : ControleFenetre {
  void capturer(const std::filesystem::path&, std::function<void(const std::string&)>) override {}
  void fermer() override {}
};

TEST(Pont, MessageMalFormeRefuse) {
  ContexteCommandes commandes{.runtime = {}, .actifs = tableActifsEmbarquee()};
  FenetreFactice fenetre;
  // An empty or non-JSON message, a non-object, a missing or non-string "cmd", or "args" that is
  // not an object each get the same error text.
  for (const char* message : {"", "pas du json", "[]", R"({"args":{}})", R"({"cmd":3})",
                              R"({"cmd":"etat_serveur_wifi","args":[1]})"}) {
    const ResultatCommande resultat = traiterMessagePont(message, commandes, {}, fenetre);
    EXPECT_FALSE(resultat.ok) << message;
    EXPECT_EQ(resultat.erreur, "Message du pont invalide") << message;
  }
}

TEST(Pont, CommandeEssaiPuisTableDesCommandes) {
  ContexteCommandes commandes{.runtime = {}, .actifs = tableActifsEmbarquee()};
  FenetreFactice fenetre;
  OptionsFenetre options;
  // Handlers in commandesEssai are looked up by name before the real command table and receive the
  // args and the window.
  options.commandesEssai["__echo"] = [](const nlohmann::json& args, ControleFenetre&) {
    return ResultatCommande::succes(args);
  };

  const auto echo =
      traiterMessagePont(R"({"cmd":"__echo","args":{"n":1}})", commandes, options, fenetre);
  ASSERT_TRUE(echo.ok);
  EXPECT_EQ(echo.valeur, nlohmann::json({{"n", 1}}));
  // A message with no "args" reaches the handler with an empty object.
  EXPECT_EQ(traiterMessagePont(R"({"cmd":"__echo"})", commandes, options, fenetre).valeur,
            nlohmann::json::object());

  // Not a test command: the real table answers, with its own error text.
  const auto refus = traiterMessagePont(
      R"({"cmd":"enregistrer_fichier_local","args":{"dossierApp":"MIRELO","nomFichier":"x.csv",)"
      R"("contenuBase64":"-","ouvrirApres":false}})",
      commandes, options, fenetre);
  // "-" is outside the base64 alphabet, so the real table's decoder answers, which shows an
  // unknown name goes past the test map.
  EXPECT_FALSE(refus.ok);
  EXPECT_EQ(refus.erreur, "Caractère base64 invalide");
}

// LAN commands and the PIN derivation leave the main loop; the rest, test commands
// included, stay on it.
TEST(Pont, CommandesHorsBoucleRepereesSansLireLeMessage) {
  // The raw text is matched, so "cmd" must come first with the exact name; a word elsewhere in the
  // message, reordered keys or a cut-off message do not count.
  const std::pair<const char*, bool> cas[] = {
      {R"({"cmd":"etat_serveur_wifi","args":{}})", true},
      {R"({"cmd":"demarrer_serveur_wifi","args":{"port":0,"snapshotJson":"{}"}})", true},
      {R"({"cmd":"enregistrer_fichier_local","args":{"nomFichier":"x_wifi"}})", false},
      {R"({"cmd":"capturer","args":{}})", false},
      {R"({"args":{},"cmd":"etat_serveur_wifi"})", false},  // another writer: runs on the main loop, still answered
      {R"({"cmd":"etat_serveur_wifi)", false},
      {"", false},
  };
  for (const auto& [message, wifi] : cas) EXPECT_EQ(estCommandeWifi(message), wifi) << message;

  EXPECT_TRUE(estCommandeCalcul(R"({"cmd":"pbkdf2_sha256","args":{"secret":"1","selHex":"","iterations":1}})"));
  EXPECT_FALSE(estCommandeWifi(R"({"cmd":"pbkdf2_sha256","args":{}})"));
  // A longer name sharing the prefix does not match.
  EXPECT_FALSE(estCommandeCalcul(R"({"cmd":"pbkdf2_sha256x","args":{}})"));
  EXPECT_FALSE(estCommandeCalcul(R"({"cmd":"etat_serveur_wifi","args":{}})"));

  // Opening a file or an external URL is sorted apart; saving a file is not.
  EXPECT_TRUE(estCommandeOuverture(R"({"cmd":"ouvrir_fichier_local","args":{}})"));
  EXPECT_TRUE(estCommandeOuverture(R"({"cmd":"ouvrir_url_externe","args":{}})"));
  EXPECT_FALSE(estCommandeOuverture(R"({"cmd":"enregistrer_fichier_local","args":{}})"));
}

TEST(FilAvecPile, TravailSurUnePileDeLaTailleDemandee) {
  constexpr std::size_t taille = 8 * 1024 * 1024;
  std::size_t pile = 0;
  // The lambda reads the running thread's real stack size; the call returns true when the work
  // ran.
  ASSERT_TRUE(executerSurFilAvecPile(taille, [&] {
    pthread_attr_t attributs;
    pthread_getattr_np(pthread_self(), &attributs);
    pthread_attr_getstacksize(&attributs, &pile);
    pthread_attr_destroy(&attributs);
  }));
  // At least the requested size, since the system may round it up.
  EXPECT_GE(pile, taille);
}

TEST(ContexteApplication, ExigeUnePageDEntreeLisible) {
  const auto application = construireContexteApplication(tableActifsEmbarquee());
  ASSERT_TRUE(application.has_value());
  EXPECT_EQ(application->fenetre.contenu, "index.html");
  EXPECT_FALSE(application->politiqueSecurite.empty());

  // An empty table, or an index.html whose data cannot be decompressed, gives no context.
  EXPECT_FALSE(construireContexteApplication({}).has_value());
  static constexpr unsigned char pasBrotli[] = {0xff, 0xff, 0xff, 0xff};
  const Actif abime[] = {{"/index.html", pasBrotli, sizeof pasBrotli}};
  EXPECT_FALSE(construireContexteApplication(abime).has_value());
}

}  // namespace
}  // namespace mirelo
