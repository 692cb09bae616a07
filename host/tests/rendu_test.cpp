// The choice between GPU and software rendering for the web view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/rendu.hpp"

namespace mirelo::plateforme {
namespace {

TEST(Rendu, LeForcageLEmporteSurLaMachine) {
  const struct {
    const char* forcage;
    bool gpu;
    bool attendu;
  } cas[] = {
      {"", true, true},           {"", false, false},
      {"materiel", false, true},  {"logiciel", true, false},
      {"MATERIEL", false, false},  // an unknown value leaves the choice to the machine
      {"oui", true, true},
  };
  for (const auto& c : cas)
    EXPECT_EQ(renduMaterielChoisi(c.forcage, c.gpu), c.attendu) << '"' << c.forcage << "\" gpu=" << c.gpu;
}

TEST(Rendu, UnNoeudDeRenduSignaleUnGpu) {
#ifdef _WIN32
  GTEST_SKIP() << "render nodes are Linux's DRI devices; on Windows the web view picks its GPU use";
#endif
  namespace fs = std::filesystem;
  const fs::path dri = fs::temp_directory_path() / ("mirelo-dri-" + std::to_string(std::random_device{}()));
  fs::remove_all(dri);
  EXPECT_FALSE(gpuDisponible(dri));  // no folder: a VM or a container without a GPU
  fs::create_directories(dri);
  std::ofstream(dri / "card0").put('\0');  // a display controller alone renders nothing
  EXPECT_FALSE(gpuDisponible(dri));
  std::ofstream(dri / "renderD128").put('\0');
  EXPECT_TRUE(gpuDisponible(dri));
  fs::remove_all(dri);
}

}  // namespace
}  // namespace mirelo::plateforme
