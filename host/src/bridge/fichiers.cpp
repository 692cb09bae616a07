/*
 * Implements the save, open and backup-pruning file commands, all confined to a folder under the
 * Documents folder. Each entry point passes the folder and file names through nettoyerNom before
 * building a path. Saving and opening also refuse any extension outside the allowed list. Saving
 * decodes the Base64 and hands the bytes to remplacer. That function gets a uniquely named sibling
 * from creerTemporaire, fills it, flushes it and renames it over the target. Failures come back as
 * ResultatCommande values carrying French text and the system's reason.
 */
#include "bridge/fichiers.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/base64.hpp"
#include "bridge/nom_fichier.hpp"
#include "platform/aleatoire.hpp"
#include "platform/dossiers.hpp"
#include "platform/erreur_systeme.hpp"
#include "platform/fichiers_systeme.hpp"
#include "platform/ouvrir.hpp"

namespace mirelo {

namespace {

// u8string gives UTF-8 whatever the platform's native path encoding is; its char8_t bytes are
// copied into a plain string so they can be joined with other text and answered as JSON.
std::string texteUtf8(const std::filesystem::path& chemin) {
  const std::u8string u8 = chemin.u8string();
  return std::string(u8.begin(), u8.end());
}

// Only ASCII A-Z is lowered; every other byte is kept as it is.
std::string minuscules(std::string texte) {
  for (char& c : texte)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return texte;
}

// Only what the application itself writes: documents, exports, backups and
// sync packages, images. Anything else could be a program the opener runs.
bool extensionAutorisee(const std::string& nom) {
  // Compared lowered, so "Rapport.PDF" becomes "rapport.pdf" and is accepted.
  const std::string bas = minuscules(nom);
  for (const char* extension : {".pdf", ".csv", ".json", ".png"})
    if (bas.ends_with(extension)) return true;
  return false;
}

// A new name beside the target, so that the final rename stays on one file system.
std::optional<std::string> creerTemporaire(const std::filesystem::path& chemin, std::filesystem::path& temporaire,
                                           std::FILE*& f) {
  // Each try draws 6 random bytes, so the suffix is 12 hex digits, as in "a.pdf.3f09c1d27e4b.tmp".
  // Only a name collision leads to another try, at most 8 in all.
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
    std::error_code erreur;
    // Exclusive creation never opens a file that already exists, so a clash is reported as
    // file_exists instead of overwriting that file.
    f = plateforme::creerFichierExclusif(temporaire, erreur);
    if (f) return std::nullopt;
    if (erreur != std::errc::file_exists) return plateforme::texteErreur(erreur);
  }
  // All 8 names collided.
  return plateforme::texteErreur(std::make_error_code(std::errc::file_exists));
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
  // EIO stands in when a write or flush failed without setting errno, so `erreur` is never 0 after
  // a failure.
  if (std::fwrite(octets.data(), 1, octets.size(), f) != octets.size() || !plateforme::viderSurDisque(f))
    erreur = errno != 0 ? errno : EIO;
  // The file is closed in every case to release it. A close error is kept only when nothing failed
  // before, so the first cause is the one reported.
  if (std::fclose(f) != 0 && erreur == 0) erreur = errno;
  std::error_code ec;
  // The rename is tried only when the content is fully written and closed; otherwise the target is
  // never touched.
  if (erreur == 0) ec = plateforme::remplacerFichier(temporaire, chemin);
  if (erreur == 0 && !ec) return std::nullopt;

  std::error_code ignore;
  // Removal errors are ignored so that the reported cause stays the write or rename failure.
  std::filesystem::remove(temporaire, ignore);
  return erreur != 0 ? std::generic_category().message(erreur) : plateforme::texteErreur(ec);
}

}  // namespace

ResultatCommande enregistrerFichierLocal(std::string_view dossierApp, std::string_view nomFichier,
                                         std::string_view contenuBase64, bool ouvrirApres) {
  // An empty name, or one holding "..", falls back to the defaults; separators have already become
  // "_".
  const std::string dossierPropre = nettoyerNom(dossierApp, dossierAppParDefaut);
  const std::string nomPropre = nettoyerNom(nomFichier, nomFichierParDefaut);
  // Checked on the cleaned name, which is the name actually written, and before decoding, so a
  // refused type costs no work.
  if (!extensionAutorisee(nomPropre)) return ResultatCommande::echec(texteTypeFichierRefuse);
  const auto octets = decoderBase64(contenuBase64);
  if (!octets) return ResultatCommande::echec("Caractère base64 invalide");

  const std::filesystem::path dossier = plateforme::dossierDocuments() / plateforme::cheminUtf8(dossierPropre);
  std::error_code ec;
  // Succeeds without error when the folder already exists.
  std::filesystem::create_directories(dossier, ec);
  if (ec) return ResultatCommande::echec("Création dossier impossible : " + plateforme::texteErreur(ec));

  const std::filesystem::path chemin = dossier / plateforme::cheminUtf8(nomPropre);
  if (auto erreur = remplacer(chemin, *octets))
    return ResultatCommande::echec("Écriture fichier impossible : " + *erreur);

  // A zero wait and a discarded result: the path is answered even if no program opens it.
  if (ouvrirApres) (void)plateforme::ouvrirAvecProgrammeAssocie(texteUtf8(chemin), std::chrono::milliseconds(0));
  return ResultatCommande::succes(texteUtf8(chemin));
}

ResultatCommande ouvrirFichierLocal(std::string_view dossierApp, std::string_view nomFichier) {
  const std::string nomPropre = nettoyerNom(nomFichier, nomFichierParDefaut);
  if (!extensionAutorisee(nomPropre)) return ResultatCommande::echec(texteTypeFichierRefuse);
  const std::filesystem::path chemin = plateforme::dossierDocuments() /
                                       plateforme::cheminUtf8(nettoyerNom(dossierApp, dossierAppParDefaut)) /
                                       plateforme::cheminUtf8(nomPropre);
  std::error_code ec;
  // A missing file, a folder of that name and a failing status query all give the same answer.
  if (!std::filesystem::is_regular_file(chemin, ec))
    return ResultatCommande::echec("Ouverture du fichier impossible : fichier introuvable");
  if (auto erreur = plateforme::ouvrirAvecProgrammeAssocie(texteUtf8(chemin)))
    return ResultatCommande::echec("Ouverture du fichier impossible : " + *erreur);
  return ResultatCommande::succes(texteUtf8(chemin));
}

namespace {

// "prj-sauvegarde-auto-<milliseconds>.mirelo.json": the automatic backups, and nothing else.
std::optional<unsigned long long> instantSauvegardeAuto(const std::string& nom) {
  static constexpr std::string_view debut = "prj-sauvegarde-auto-";
  static constexpr std::string_view fin = ".mirelo.json";
  // At least one character must lie between the prefix and the suffix.
  if (nom.size() <= debut.size() + fin.size() || !nom.starts_with(debut) || !nom.ends_with(fin)) return std::nullopt;
  const std::string chiffres = nom.substr(debut.size(), nom.size() - debut.size() - fin.size());
  // At most 16 digits keeps the value below 10^16, far under the unsigned 64-bit limit, so the
  // loop below cannot overflow. "prj-sauvegarde-auto-42.mirelo.json" gives 42.
  if (chiffres.size() > 16) return std::nullopt;
  unsigned long long instant = 0;
  for (const char c : chiffres) {
    if (c < '0' || c > '9') return std::nullopt;
    instant = instant * 10 + static_cast<unsigned>(c - '0');
  }
  return instant;
}

}  // namespace

ResultatCommande elaguerSauvegardesAuto(std::string_view dossierApp, int garder) {
  // Refusing 0 or less means a prune can never remove every backup.
  if (garder < 1) return ResultatCommande::echec("Nettoyage des sauvegardes impossible : au moins une doit rester");
  const std::filesystem::path dossier =
      plateforme::dossierDocuments() / plateforme::cheminUtf8(nettoyerNom(dossierApp, dossierAppParDefaut));
  std::error_code ec;
  std::vector<std::pair<unsigned long long, std::filesystem::path>> sauvegardes;
  // The listing stops at the first error. A missing folder ends it with no_such_file_or_directory,
  // which is then treated as nothing to prune.
  for (std::filesystem::directory_iterator it(dossier, ec), finIt; !ec && it != finIt; it.increment(ec)) {
    // Regular files only: a link or a folder of that name is left alone.
    std::error_code etat;
    // is_regular_file follows a link to its target, hence the separate symlink test.
    if (!it->is_regular_file(etat) || it->is_symlink(etat)) continue;
    if (auto instant = instantSauvegardeAuto(texteUtf8(it->path().filename())))
      sauvegardes.emplace_back(*instant, it->path());
  }
  // Any other error, even one partway through the listing, fails before anything is removed.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return ResultatCommande::echec("Nettoyage des sauvegardes impossible : " + plateforme::texteErreur(ec));
  if (static_cast<int>(sauvegardes.size()) <= garder) return ResultatCommande::succes(0);
  // Newest first, by the number in the name rather than by the file's own time.
  std::sort(sauvegardes.begin(), sauvegardes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  int supprimees = 0;
  // Everything after the first `garder` entries goes. A failed removal is neither reported nor
  // counted, so the answer is the number actually removed.
  for (auto it = sauvegardes.begin() + garder; it != sauvegardes.end(); ++it) {
    std::error_code suppression;
    if (std::filesystem::remove(it->second, suppression)) ++supprimees;
  }
  return ResultatCommande::succes(supprimees);
}

}  // namespace mirelo
