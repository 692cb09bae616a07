/*
 * Test helpers with one Windows and one POSIX branch each: setting or removing environment
 * variables, counting this process's threads, telling whether a peer closed a socket, and running
 * a child process. ProcessusEnfant does all its work in its constructor. It builds the child's
 * environment from the current one with one variable replaced, starts the child with standard
 * output on a pipe, and keeps the output's first line. tuer() ends the child, and the destructor
 * calls it, so an object may be killed explicitly and then destroyed.
 */
#include "systeme_essai.hpp"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace mirelo::essai {

namespace {

#ifdef _WIN32
// The first call, with no buffer, returns the wide length, and the second fills a string of that
// size. The length is passed explicitly, so no terminator is counted, and an empty input gives an
// empty string.
std::wstring large(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}
#endif

}  // namespace

void definirVariable(const std::string& nom, const std::optional<std::string>& valeur) {
#ifdef _WIN32
  // Both the C runtime's copy (read by _wgetenv) and the process's block (inherited by children).
  _wputenv_s(large(nom).c_str(), valeur ? large(*valeur).c_str() : L"");
  // A null value deletes the variable from the process block, and an empty value given to
  // _wputenv_s removes it from the runtime's copy.
  SetEnvironmentVariableW(large(nom).c_str(), valeur ? large(*valeur).c_str() : nullptr);
#else
  if (valeur) setenv(nom.c_str(), valeur->c_str(), 1);
  else unsetenv(nom.c_str());
#endif
}

std::size_t nombreDeFils() {
#ifdef _WIN32
  const HANDLE instantane = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  // A failed snapshot counts as zero threads.
  if (instantane == INVALID_HANDLE_VALUE) return 0;
  std::size_t n = 0;
  THREADENTRY32 fil{};
  // Thread32First requires dwSize to be set before the walk.
  fil.dwSize = sizeof fil;
  // The snapshot lists threads of every process, so only those owned by this one are counted.
  for (bool encore = Thread32First(instantane, &fil); encore; encore = Thread32Next(instantane, &fil))
    if (fil.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(instantane);
  return n;
#else
  // Each entry under /proc/self/task is one thread of this process.
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{}));
#endif
}

bool fermeePar(Socket s, std::chrono::milliseconds attente) {
#ifdef _WIN32
  WSAPOLLFD p{s, POLLRDNORM, 0};
  // A timeout (0) or an error (negative) means no close was seen.
  if (WSAPoll(&p, 1, static_cast<int>(attente.count())) <= 0) return false;
#else
  pollfd p{s, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(attente.count())) <= 0) return false;
#endif
  char c;  // readable: a byte or the end, so this does not wait
  // Zero or less counts as closed; a byte received means data arrived instead.
  return plateforme::recevoirOctets(s, &c, 1) <= 0;
}

#ifdef _WIN32

ProcessusEnfant::ProcessusEnfant(const std::filesystem::path& programme, const std::vector<std::string>& arguments,
                                 const std::string& variable, const std::string& valeur) {
  // The environment block: this process's, with `variable` replaced.
  std::wstring bloc;
  const std::wstring prefixe = large(variable) + L"=";
  wchar_t* actuel = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated strings, so each step skips one string and its NUL, and
  // the empty string ends the walk.
  for (const wchar_t* v = actuel; *v; v += std::wcslen(v) + 1)
    if (_wcsnicmp(v, prefixe.c_str(), prefixe.size()) != 0) bloc.append(v).push_back(L'\0');
  FreeEnvironmentStringsW(actuel);
  // The std::wstring's own terminator follows this last NUL and supplies the block's closing empty
  // string.
  bloc.append(prefixe + large(valeur)).push_back(L'\0');

  std::wstring ligneCommande = L"\"" + programme.wstring() + L"\"";
  for (const auto& a : arguments) ligneCommande += L" " + large(a);  // plain words only

  SECURITY_ATTRIBUTES heritable{sizeof heritable, nullptr, TRUE};
  HANDLE lecture = nullptr, ecriture = nullptr;
  if (!CreatePipe(&lecture, &ecriture, &heritable, 0)) return;
  // Only the write end is inherited, so the child cannot hold the read end open.
  SetHandleInformation(lecture, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW demarrage{};
  demarrage.cb = sizeof demarrage;
  demarrage.dwFlags = STARTF_USESTDHANDLES;
  demarrage.hStdOutput = ecriture;
  demarrage.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // The block is wide, hence CREATE_UNICODE_ENVIRONMENT; the command line is passed as a writable
  // buffer.
  const bool lance = CreateProcessW(nullptr, ligneCommande.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                    bloc.data(), nullptr, &demarrage, &info);
  // Closing the parent's write end leaves the child as its only holder, so PeekNamedPipe fails
  // once the child exits, ending the loop.
  CloseHandle(ecriture);
  if (lance) {
    CloseHandle(info.hThread);
    processus_ = info.hProcess;
    // Waits for the first line through a pipe that cannot be polled: peek, then read what is there.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string sortie;
    while (sortie.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limite) {
      DWORD disponible = 0;
      if (!PeekNamedPipe(lecture, nullptr, 0, nullptr, &disponible, nullptr)) break;
      if (disponible == 0) {
        Sleep(10);
        continue;
      }
      char bloc[256];
      DWORD lus = 0;
      if (!ReadFile(lecture, bloc, std::min<DWORD>(disponible, sizeof bloc), &lus, nullptr) || lus == 0) break;
      sortie.append(bloc, lus);
    }
    // Without a newline (deadline reached or pipe closed), everything read becomes the line.
    ligne_ = sortie.substr(0, sortie.find('\n'));
  }
  CloseHandle(lecture);
}

void ProcessusEnfant::tuer() {
  if (processus_ == nullptr) return;
  TerminateProcess(processus_, 1);
  // Waiting before closing ensures the process is gone when tuer() returns; clearing the handle
  // makes later calls, including the destructor's, do nothing.
  WaitForSingleObject(processus_, INFINITE);
  CloseHandle(processus_);
  processus_ = nullptr;
}

#else

ProcessusEnfant::ProcessusEnfant(const std::filesystem::path& programme, const std::vector<std::string>& arguments,
                                 const std::string& variable, const std::string& valeur) {
  // The replacement goes first; every entry starting with the same "name=" is dropped, with case
  // compared exactly.
  std::vector<std::string> variables{variable + "=" + valeur};
  const std::string prefixe = variable + "=";
  for (char** v = environ; *v != nullptr; ++v)
    if (std::strncmp(*v, prefixe.c_str(), prefixe.size()) != 0) variables.emplace_back(*v);
  std::vector<char*> envp;
  // These pointers refer into `variables` and `mots`, which must outlive execve.
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> mots{programme.string()};
  mots.insert(mots.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& m : mots) argv.push_back(m.data());
  argv.push_back(nullptr);

  int tube[2];
  // O_CLOEXEC closes both original descriptors at exec; the dup2 copy onto standard output has no
  // such flag and survives.
  if (pipe2(tube, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(tube[1], STDOUT_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the parent's atexit handlers and buffers when execve fails.
    _exit(127);
  }
  // Without this close the parent would still hold a write end and read would never return 0.
  close(tube[1]);
  std::string sortie;
  pollfd attente{tube[0], POLLIN, 0};
  char bloc[256];
  // The 20-second limit applies to each poll, not to the whole wait.
  while (sortie.find('\n') == std::string::npos && poll(&attente, 1, 20'000) > 0) {
    const ssize_t n = read(tube[0], bloc, sizeof bloc);
    if (n <= 0) break;
    sortie.append(bloc, static_cast<std::size_t>(n));
  }
  close(tube[0]);
  ligne_ = sortie.substr(0, sortie.find('\n'));
}

void ProcessusEnfant::tuer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Reaping the child avoids a zombie; resetting pid_ makes a second call do nothing.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

#endif

}  // namespace mirelo::essai
