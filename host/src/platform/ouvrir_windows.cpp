// Windows: ShellExecuteW with the "open" verb; the target is one UTF-16 argument. It
// answers at once whether a program was found, so there is nothing to wait for.
#ifdef _WIN32

#include <windows.h>
#include <shellapi.h>

#include "platform/erreur_systeme.hpp"

#include "platform/ouvrir.hpp"

namespace mirelo::plateforme {

std::optional<std::string> ouvrirAvecProgrammeAssocie(const std::string& cible, std::chrono::milliseconds) {
  const int longueur = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, cible.data(),
                                           static_cast<int>(cible.size()), nullptr, 0);
  if (longueur <= 0 && !cible.empty()) return texteErreurSysteme(GetLastError());
  std::wstring large(static_cast<std::size_t>(longueur), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, cible.data(), static_cast<int>(cible.size()), large.data(),
                      longueur);
  const auto resultat = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", large.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (resultat <= 32) return texteErreurSysteme(GetLastError());
  return std::nullopt;
}

}  // namespace mirelo::plateforme

#endif
