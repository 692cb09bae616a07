// The file that carries the LAN server's sessions, accepted operation ids, the
// operations not pulled yet and the revision across restarts:
// <application data>/MIRELO/<package id>/wifi_state.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

inline constexpr const char* identifiantPaquetParDefaut = "com.mirelo.app";

// `dossierDonnees` is the per-user application data folder.
std::filesystem::path cheminFichierEtat(const std::filesystem::path& dossierDonnees,
                                        std::string_view identifiantPaquet);

// The file's content; nullopt when it cannot be read or is not a plain file.
std::optional<std::string> lireFichierEtat(const std::filesystem::path& chemin);

// Creates the folder with its parents, then replaces the whole file through a
// temporary file renamed over it, so that a power cut leaves the old file or
// the new one, never half of one. False when the new content is not on disk.
bool ecrireFichierEtat(const std::filesystem::path& chemin, std::string_view contenu);

}  // namespace mirelo
