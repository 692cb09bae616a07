// Windows: CreateProcessW with a command line quoted as programs split it back
// (CommandLineToArgvW's rules), WaitForSingleObject, Edge through the App Paths key.
#ifdef _WIN32

#include <windows.h>

#include <system_error>

#include "platform/processus.hpp"

namespace mirelo::plateforme {

namespace {

std::wstring large(const std::string& texte) {
  if (texte.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), nullptr, 0);
  std::wstring resultat(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), resultat.data(), n);
  return resultat;
}

std::string utf8(const std::wstring& texte) {
  if (texte.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string resultat(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), resultat.data(), n, nullptr, nullptr);
  return resultat;
}

// The system's text for an error code, in UTF-8 (FormatMessageW: never the ANSI code page).
std::string texteErreurSysteme(DWORD code) {
  wchar_t* tampon = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&tampon), 0, nullptr);
  std::wstring texte = n > 0 && tampon != nullptr ? std::wstring(tampon, n) : L"erreur " + std::to_wstring(code);
  if (tampon != nullptr) LocalFree(tampon);
  while (!texte.empty() && (texte.back() == L'\n' || texte.back() == L'\r' || texte.back() == L' ')) texte.pop_back();
  return utf8(texte);
}

// One argument as the child's C runtime reads it back: quoted when it holds a space, a
// tab or a quote; backslashes doubled only before a quote.
void ajouterArgument(std::wstring& ligne, const std::wstring& argument) {
  if (!ligne.empty()) ligne += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    ligne += argument;
    return;
  }
  ligne += L'"';
  std::size_t barres = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++barres;
      continue;
    }
    ligne.append(c == L'"' ? barres * 2 + 1 : barres, L'\\');
    barres = 0;
    ligne += c;
  }
  ligne.append(barres * 2, L'\\');
  ligne += L'"';
}

std::optional<std::filesystem::path> cheminAppPaths(HKEY racine, const wchar_t* programme) {
  const std::wstring cle = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + programme;
  DWORD octets = 0;
  if (RegGetValueW(racine, cle.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &octets) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring valeur(octets / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(racine, cle.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, valeur.data(), &octets) != ERROR_SUCCESS)
    return std::nullopt;
  valeur.resize(wcsnlen(valeur.c_str(), valeur.size()));
  // Some installers store the path quoted.
  if (valeur.size() >= 2 && valeur.front() == L'"' && valeur.back() == L'"') valeur = valeur.substr(1, valeur.size() - 2);
  std::error_code erreur;
  if (valeur.empty() || !std::filesystem::is_regular_file(valeur, erreur)) return std::nullopt;
  return std::filesystem::path(valeur);
}

}  // namespace

LancementProcessus lancerProcessus(const std::filesystem::path& programme, const std::vector<std::string>& arguments) {
  std::wstring ligne;
  ajouterArgument(ligne, programme.wstring());
  for (const auto& argument : arguments) ajouterArgument(ligne, large(argument));
  STARTUPINFOW demarrage{};
  demarrage.cb = sizeof demarrage;
  PROCESS_INFORMATION infos{};
  // The program's path is given apart: the system does not search for it in the line.
  if (!CreateProcessW(programme.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &demarrage,
                      &infos))
    return {std::nullopt, texteErreurSysteme(GetLastError())};
  CloseHandle(infos.hThread);
  return {Processus{reinterpret_cast<std::intptr_t>(infos.hProcess)}, {}};
}

int attendreProcessus(Processus processus) {
  const HANDLE handle = reinterpret_cast<HANDLE>(processus.id);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(handle, &code))
    code = static_cast<DWORD>(-1);
  CloseHandle(handle);
  return static_cast<int>(code);
}

std::optional<std::filesystem::path> navigateurApplication() {
  if (auto chemin = cheminAppPaths(HKEY_CURRENT_USER, L"msedge.exe")) return chemin;
  return cheminAppPaths(HKEY_LOCAL_MACHINE, L"msedge.exe");
}

void signalerErreurDemarrage(const std::string& titre, const std::string& texte) {
  MessageBoxW(nullptr, large(texte).c_str(), large(titre).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace mirelo::plateforme

#endif
