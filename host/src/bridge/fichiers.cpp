#include "bridge/fichiers.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "bridge/base64.hpp"
#include "bridge/nom_fichier.hpp"
#include "platform/dossiers.hpp"
#include "platform/ouvrir.hpp"

namespace mirelo {

namespace {

std::string texteUtf8(const std::filesystem::path& chemin) {
  const std::u8string u8 = chemin.u8string();
  return std::string(u8.begin(), u8.end());
}

// Creates or completely replaces the file; nullopt on success, else the system's text.
std::optional<std::string> ecrire(const std::filesystem::path& chemin, const std::string& octets) {
#ifdef _WIN32
  std::FILE* f = _wfopen(chemin.c_str(), L"wb");
#else
  std::FILE* f = std::fopen(chemin.c_str(), "wb");
#endif
  if (!f) return std::generic_category().message(errno);
  const bool ecrit = std::fwrite(octets.data(), 1, octets.size(), f) == octets.size();
  const int erreurEcriture = errno;
  if (std::fclose(f) != 0 || !ecrit) return std::generic_category().message(ecrit ? errno : erreurEcriture);
  return std::nullopt;
}

}  // namespace

ResultatCommande enregistrerFichierLocal(std::string_view dossierApp, std::string_view nomFichier,
                                         std::string_view contenuBase64, bool ouvrirApres) {
  const std::string dossierPropre = nettoyerNom(dossierApp, dossierAppParDefaut);
  const std::string nomPropre = nettoyerNom(nomFichier, nomFichierParDefaut);
  const auto octets = decoderBase64(contenuBase64);
  if (!octets) return ResultatCommande::echec("Caractère base64 invalide");

  const std::filesystem::path dossier = plateforme::dossierDocuments() / dossierPropre;
  std::error_code ec;
  std::filesystem::create_directories(dossier, ec);
  if (ec) return ResultatCommande::echec("Création dossier impossible : " + ec.message());

  const std::filesystem::path chemin = dossier / nomPropre;
  if (auto erreur = ecrire(chemin, *octets)) return ResultatCommande::echec("Écriture fichier impossible : " + *erreur);

  if (ouvrirApres) (void)plateforme::ouvrirAvecProgrammeAssocie(texteUtf8(chemin));
  return ResultatCommande::succes(texteUtf8(chemin));
}

}  // namespace mirelo
