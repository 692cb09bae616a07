// Opens a file or a link with its associated program, without any shell command
// line: the target is passed as one argument (xdg-open via posix_spawn on Linux,
// ShellExecute on Windows). Not waited for.
#pragma once

#include <optional>
#include <string>

namespace mirelo::plateforme {

// nullopt when the program was started, else the system's error text.
std::optional<std::string> ouvrirAvecProgrammeAssocie(const std::string& cible);

}  // namespace mirelo::plateforme
