// Cleaning of the folder and file names the page asks the host to write, so
// that separators, drive letters and parent steps never leave the target folder.
#pragma once

#include <string>
#include <string_view>

namespace mirelo {

// Keeps ASCII letters, digits, space, "_", "-" and "."; any other character
// (each UTF-8 sequence counts as one) becomes one "_". Then trims spaces, then
// dots, at both ends; a blank result or one holding ".." gives `parDefaut`.
std::string nettoyerNom(std::string_view texte, std::string_view parDefaut);

}  // namespace mirelo
