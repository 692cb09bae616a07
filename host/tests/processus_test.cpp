// Starting a program with argv-style arguments and waiting for it; finding the browser on PATH.
// Linux only: the programs run are /bin/sh and scripts.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/processus.hpp"

namespace mirelo::plateforme {
namespace {

TEST(Processus, ArgumentsArriveExactlyAndTheExitCodeComesBack) {
  // Each argument is one argv entry: nothing a shell would read in it is read.
  const std::string texte = "a b\"c $HOME; exit 9 | & '";
  const auto lancement = lancerProcessus("/bin/sh", {"-c", "[ \"$1\" = \"$2\" ] && exit 3 || exit 4", "sh", texte, texte});
  ASSERT_TRUE(lancement.processus) << lancement.erreur;
  EXPECT_EQ(attendreProcessus(*lancement.processus), 3);

  const auto absent = lancerProcessus("/nulle/part/programme", {});
  EXPECT_FALSE(absent.processus);
  EXPECT_FALSE(absent.erreur.empty());
}

TEST(Processus, TheBrowserIsTakenFromAbsolutePathEntriesOnly) {
  const auto dossier = std::filesystem::temp_directory_path() / ("mirelo-essai-navigateur-" + std::to_string(getpid()));
  std::filesystem::create_directories(dossier / "bin");
  const auto programme = dossier / "bin" / "chromium-browser";
  std::ofstream(programme) << "#!/bin/sh\n";
  std::filesystem::permissions(programme, std::filesystem::perms::owner_all);
  const std::string cheminAvant = getenv("PATH") ? getenv("PATH") : "";
  const auto avecPath = [](const std::string& valeur) {
    setenv("PATH", valeur.c_str(), 1);
    return navigateurApplication();
  };
  EXPECT_EQ(avecPath("/nulle/part::" + (dossier / "bin").string()), programme);
  // A relative entry would find a program in whatever folder the user started from.
  const auto dossierCourant = std::filesystem::current_path();
  std::filesystem::current_path(dossier);
  EXPECT_EQ(avecPath("bin"), std::nullopt);
  EXPECT_EQ(avecPath(""), std::nullopt);
  setenv("PATH", cheminAvant.c_str(), 1);
  std::filesystem::current_path(dossierCourant);
  std::filesystem::remove_all(dossier);
}

}  // namespace
}  // namespace mirelo::plateforme

#endif
