// The system's text for an error code, always in UTF-8 (it goes into JSON answers).
#pragma once

#include <string>
#include <system_error>

namespace mirelo::plateforme {

// A code of the system's own API (errno on Linux, GetLastError or WSAGetLastError on Windows).
std::string texteErreurSysteme(unsigned long code);

// The text of an error_code from the standard library or the system.
std::string texteErreur(const std::error_code& erreur);

}  // namespace mirelo::plateforme
