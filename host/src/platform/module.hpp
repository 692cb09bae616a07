// Loading a module of the program (a shared library built with it, such as the web
// view) at run time, and the folder of the running executable, from which the
// program's modules are found.
#pragma once

#include <filesystem>
#include <string>

namespace mirelo::plateforme {

// The folder holding the running executable; empty when the system does not say.
std::filesystem::path dossierExecutable();

// Either the address of the symbol asked for, or the system's error text.
struct SymboleModule {
  void* adresse = nullptr;
  std::string erreur;  // empty when `adresse` is set
};

// Loads the module at `chemin` with all its references bound now (the cost is paid by
// the calling thread, not by the first calls), and finds `symbole` in it. The module
// stays loaded for the rest of the process.
SymboleModule chargerSymboleModule(const std::filesystem::path& chemin, const char* symbole);

}  // namespace mirelo::plateforme
