// Starting a program of our own with argv-style arguments (no shell), waiting for it
// to end, and finding the browser that can show the application in a window of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::plateforme {

// A started program: its process id on Linux, its process handle on Windows.
struct Processus {
  std::intptr_t id = 0;
};

// Starts `programme` with these arguments, each passed as one argument exactly as
// given; the program inherits the environment and no handle of ours. The process, or
// the system's error text.
struct LancementProcessus {
  std::optional<Processus> processus;
  std::string erreur;  // empty when started
};
LancementProcessus lancerProcessus(const std::filesystem::path& programme, const std::vector<std::string>& arguments);

// Waits for the process to end and releases it; its exit code, or -1 when it was stopped
// by a signal or cannot be waited for.
int attendreProcessus(Processus processus);

// The Chromium-family browser that opens a page as an application window (--app):
// Linux: chromium (then chromium-browser, google-chrome) on PATH; Windows: msedge.exe as
// the registry's App Paths name it (the user's entry, then the machine's). nullopt: none.
std::optional<std::filesystem::path> navigateurApplication();

// Tells the user why the program cannot start: standard error on Linux, a message box
// on Windows, where the program has no console.
void signalerErreurDemarrage(const std::string& titre, const std::string& texte);

}  // namespace mirelo::plateforme
