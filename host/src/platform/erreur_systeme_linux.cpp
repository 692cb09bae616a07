// Linux: strerror's texts, already UTF-8 in a UTF-8 locale.
#ifndef _WIN32

#include "platform/erreur_systeme.hpp"

namespace mirelo::plateforme {

std::string texteErreurSysteme(unsigned long code) { return std::system_category().message(static_cast<int>(code)); }

std::string texteErreur(const std::error_code& erreur) { return erreur.message(); }

}  // namespace mirelo::plateforme

#endif
