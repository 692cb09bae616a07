// Windows: std::system_category().message() gives the text in the ANSI code page (in a
// French system, "é" as one byte of 1252) and the JSON answer carrying it would throw;
// the UTF-16 text is asked for and converted.
#ifdef _WIN32

#include <windows.h>

#include "platform/erreur_systeme.hpp"

namespace mirelo::plateforme {

std::string texteErreurSysteme(unsigned long code) {
  wchar_t* large = nullptr;
  const DWORD longueur = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&large), 0, nullptr);
  std::wstring texte(large != nullptr ? large : L"", longueur);
  LocalFree(large);
  while (!texte.empty() && (texte.back() == L'\n' || texte.back() == L'\r' || texte.back() == L' ' ||
                            texte.back() == L'.'))
    texte.pop_back();
  if (texte.empty()) return "erreur système " + std::to_string(code);
  const int taille = WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(taille), '\0');
  WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), utf8.data(), taille, nullptr,
                      nullptr);
  return utf8;
}

std::string texteErreur(const std::error_code& erreur) {
  if (erreur.category() == std::system_category()) return texteErreurSysteme(static_cast<unsigned long>(erreur.value()));
  return erreur.message();
}

}  // namespace mirelo::plateforme

#endif
