// Opens a file or a link with its associated program, without any shell command
// line: the target is passed as one argument (xdg-open via posix_spawn on Linux,
// ShellExecute on Windows).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace mirelo::plateforme {

// How long the opener is given to say it found no program. One still running then has
// started the program (some openers wait for it to close) and counts as a success.
inline constexpr std::chrono::milliseconds delaiVerdictOuverture{3000};

// nullopt when the program was started, else why not (the system's error text, or in
// French what the opener reported). `attente`: how long the opener's own verdict is
// waited for (zero: only the start of the opener counts).
std::optional<std::string> ouvrirAvecProgrammeAssocie(const std::string& cible,
                                                      std::chrono::milliseconds attente = delaiVerdictOuverture);

}  // namespace mirelo::plateforme
