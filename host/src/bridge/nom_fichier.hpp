// Cleaning of the folder and file names the page asks the host to write, so
// that separators, drive letters and parent steps never leave the target folder.
#pragma once

#include <string>
#include <string_view>

namespace mirelo {

// Keeps ASCII letters, digits, space, "_", "-" and "."; any other character
// (each UTF-8 sequence counts as one) becomes one "_". Then trims spaces and
// dots at both ends; an empty result or one holding ".." gives `parDefaut`.
// A Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case, any
// extension) gets a leading "_".
std::string nettoyerNom(std::string_view texte, std::string_view parDefaut);

}  // namespace mirelo
