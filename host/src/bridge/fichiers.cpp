#include "bridge/fichiers.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "bridge/base64.hpp"
#include "bridge/nom_fichier.hpp"
#include "platform/aleatoire.hpp"
#include "platform/dossiers.hpp"
#include "platform/ouvrir.hpp"

namespace mirelo {

namespace {

std::string texteUtf8(const std::filesystem::path& chemin) {
  const std::u8string u8 = chemin.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string minuscules(std::string texte) {
  for (char& c : texte)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return texte;
}

// Only what the application itself writes: documents, exports, backups and
// sync packages, images. Anything else could be a program the opener runs.
bool extensionAutorisee(const std::string& nom) {
  const std::string bas = minuscules(nom);
  for (const char* extension : {".pdf", ".csv", ".json", ".png"})
    if (bas.ends_with(extension)) return true;
  return false;
}

std::string messageSysteme(int erreur) { return std::generic_category().message(erreur); }

std::FILE* creerExclusif(const std::filesystem::path& chemin) {
#ifdef _WIN32
  return _wfopen(chemin.c_str(), L"wbx");
#else
  return std::fopen(chemin.c_str(), "wbx");
#endif
}

bool viderSurDisque(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

// A new name beside the target, so that the final rename stays on one file system.
std::optional<std::string> creerTemporaire(const std::filesystem::path& chemin, std::filesystem::path& temporaire,
                                           std::FILE*& f) {
  for (int essai = 0; essai < 8; ++essai) {
    std::array<unsigned char, 6> octets{};
    if (auto erreur = plateforme::remplirAleatoire(octets)) return erreur;
    static constexpr char hexa[] = "0123456789abcdef";
    std::string suffixe = ".";
    for (const unsigned char o : octets) {
      suffixe += hexa[o >> 4];
      suffixe += hexa[o & 15];
    }
    temporaire = chemin;
    temporaire += suffixe + ".tmp";
    f = creerExclusif(temporaire);
    if (f) return std::nullopt;
    if (errno != EEXIST) return messageSysteme(errno);
  }
  return messageSysteme(EEXIST);
}

// Writes the whole content to a temporary file, forces it to disk, then renames
// it over the target: a failure at any step (a full disk, a folder in the way)
// leaves any previous file untouched and removes the temporary. nullopt on
// success, else the system's text.
std::optional<std::string> remplacer(const std::filesystem::path& chemin, const std::string& octets) {
  std::filesystem::path temporaire;
  std::FILE* f = nullptr;
  if (auto erreur = creerTemporaire(chemin, temporaire, f)) return erreur;

  int erreur = 0;
  if (std::fwrite(octets.data(), 1, octets.size(), f) != octets.size() || !viderSurDisque(f))
    erreur = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 && erreur == 0) erreur = errno;
  std::error_code ec;
  if (erreur == 0) std::filesystem::rename(temporaire, chemin, ec);
  if (erreur == 0 && !ec) return std::nullopt;

  std::error_code ignore;
  std::filesystem::remove(temporaire, ignore);
  return erreur != 0 ? messageSysteme(erreur) : ec.message();
}

}  // namespace

ResultatCommande enregistrerFichierLocal(std::string_view dossierApp, std::string_view nomFichier,
                                         std::string_view contenuBase64, bool ouvrirApres) {
  const std::string dossierPropre = nettoyerNom(dossierApp, dossierAppParDefaut);
  const std::string nomPropre = nettoyerNom(nomFichier, nomFichierParDefaut);
  if (!extensionAutorisee(nomPropre)) return ResultatCommande::echec(texteTypeFichierRefuse);
  const auto octets = decoderBase64(contenuBase64);
  if (!octets) return ResultatCommande::echec("Caractère base64 invalide");

  const std::filesystem::path dossier = plateforme::dossierDocuments() / dossierPropre;
  std::error_code ec;
  std::filesystem::create_directories(dossier, ec);
  if (ec) return ResultatCommande::echec("Création dossier impossible : " + ec.message());

  const std::filesystem::path chemin = dossier / nomPropre;
  if (auto erreur = remplacer(chemin, *octets))
    return ResultatCommande::echec("Écriture fichier impossible : " + *erreur);

  if (ouvrirApres) (void)plateforme::ouvrirAvecProgrammeAssocie(texteUtf8(chemin));
  return ResultatCommande::succes(texteUtf8(chemin));
}

}  // namespace mirelo
