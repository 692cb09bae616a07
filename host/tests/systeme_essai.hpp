// What the tests need from the system beyond the program's platform layer: environment
// variables, a count of threads, a child process to kill, the state of a connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets.hpp"

namespace mirelo::essai {

using Socket = plateforme::SocketNatif;
inline const Socket aucunSocket = plateforme::socketInvalide;
inline void fermer(Socket s) { plateforme::fermerSocket(s); }

// Sets (or, with nullopt, removes) a variable of this process's environment.
void definirVariable(const std::string& nom, const std::optional<std::string>& valeur);

// Threads of this process.
std::size_t nombreDeFils();

// True when the peer has closed the connection within the wait.
bool fermeePar(Socket s, std::chrono::milliseconds attente);

// A child process with one environment variable replaced, whose standard output's first
// line is read (within 20 s); killed for real (no clean-up of its own) by tuer() or at the end.
class ProcessusEnfant {
 public:
  ProcessusEnfant(const std::filesystem::path& programme, const std::vector<std::string>& arguments,
                  const std::string& variable, const std::string& valeur);
  ~ProcessusEnfant() { tuer(); }
  ProcessusEnfant(const ProcessusEnfant&) = delete;
  ProcessusEnfant& operator=(const ProcessusEnfant&) = delete;

  const std::string& premiereLigne() const { return ligne_; }
  void tuer();

 private:
  std::string ligne_;
#ifdef _WIN32
  void* processus_ = nullptr;  // HANDLE
#else
  int pid_ = -1;
#endif
};

}  // namespace mirelo::essai
