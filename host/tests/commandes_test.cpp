// Host commands: file saving, external links, the dispatcher and the folders
// they rely on. Environment variables and PATH point at a temporary folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#endif

#include "bridge/commandes.hpp"
#include "bridge/fichiers.hpp"
#include "bridge/liens.hpp"
#include "platform/dossiers.hpp"
#include "platform/erreur_systeme.hpp"
#include "platform/fichiers_systeme.hpp"
#include "platform/ouvrir.hpp"
#include "systeme_essai.hpp"

namespace mirelo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, not an
// error, because the stream then gives no characters.
std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A fresh folder, environment variables set for the test and restored after,
// and a fake "xdg-open" first in PATH that records its arguments.
class CommandesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random suffix keeps separate or repeated runs from sharing a folder; TearDown deletes the
    // whole tree.
    racine_ = fs::temp_directory_path() / ("mirelo-commandes-" + std::to_string(std::random_device{}()));
    fs::create_directories(racine_ / "bin");
    const fs::path script = racine_ / "bin" / "xdg-open";
    // The fake opener writes each argument followed by a NUL to argv.tmp, then renames it to argv.
    // A reader that sees argv therefore never sees a half-written trace.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << (racine_ / "argv.tmp").string()
                          << "' && mv '" << (racine_ / "argv.tmp").string() << "' '" << (racine_ / "argv").string()
                          << "'\n";
    // owner_all includes the execute bit, which the shell needs to run the script through PATH.
    fs::permissions(script, fs::perms::owner_all);

#ifndef _WIN32
    // The fake's folder goes first, so "xdg-open" resolves to it. When PATH is unset,
    // /usr/bin:/bin is used instead so that the script's mv is still found.
    const char* path = std::getenv("PATH");
    definir("PATH", (racine_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
#endif
    // With USERPROFILE set, the Documents folder resolves to racine_/profil/Documents on both
    // platforms, as DossiersSelonLesVariables checks first.
    definir("USERPROFILE", (racine_ / "profil").string());
    // These are unset so that every folder lookup starts from USERPROFILE alone. definir records
    // the real values, so each test leaves the environment as it found it.
    for (const char* nom : {"LOCALAPPDATA", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      definir(nom, std::nullopt);
  }

  void TearDown() override {
    // A recorded nullopt unsets the variable again rather than setting it to an empty string.
    for (const auto& [nom, valeur] : anciennes_) essai::definirVariable(nom, valeur);
    fs::remove_all(racine_);
  }

  // Only the first change of a name records the original value. Later changes in the same test
  // would otherwise save the test's own value as the one to restore.
  void definir(const std::string& nom, const std::optional<std::string>& valeur) {
    if (!anciennes_.count(nom)) {
      const char* ancienne = std::getenv(nom.c_str());
      anciennes_[nom] = ancienne ? std::optional<std::string>(ancienne) : std::nullopt;
    }
    essai::definirVariable(nom, valeur);
  }

  // The arguments the fake opener received, waiting for it to run.
  std::optional<std::vector<std::string>> argumentsOuvreur() {
    const fs::path fichier = racine_ / "argv";
    // The opener runs in its own process, independently of the call that started it. This polls up
    // to 500 times at 10 ms, about 5 s in all.
    for (int i = 0; i < 500 && !fs::exists(fichier); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // nullopt means the opener never ran in time. Tests compare the result with a vector, so they
    // fail in that case.
    if (!fs::exists(fichier)) return std::nullopt;
    std::vector<std::string> args;
    const std::string brut = lire(fichier);
    // Splits on the NUL that ends each argument. For example "a\0b c\0" gives {"a", "b c"}; the
    // last piece is terminated too, so no empty trailing element appears.
    for (std::size_t debut = 0, fin; (fin = brut.find('\0', debut)) != std::string::npos; debut = fin + 1)
      args.push_back(brut.substr(debut, fin - debut));
    return args;
  }

  fs::path racine_;
  // Original values, keyed by name, of every variable the test changed; nullopt marks one that was
  // unset.
  std::map<std::string, std::optional<std::string>> anciennes_;
};

TEST_F(CommandesTest, EnregistreDansLesDocumentsEtRemplace) {
  // The first save creates Documents/<app folder>/ with a cleaned name. The expected path shows
  // each accented character becoming a single underscore.
  const auto premier = enregistrerFichierLocal("MIRELO Cap Solveo", "rapport été.pdf", "UHJlbWllciBjb250ZW51", false);
  ASSERT_TRUE(premier.ok) << premier.erreur;
  const fs::path attendu = racine_ / "profil" / "Documents" / "MIRELO Cap Solveo" / "rapport _t_.pdf";
  EXPECT_EQ(premier.valeur, attendu.string());
  EXPECT_EQ(lire(attendu), "Premier contenu");

  // The second save's content is shorter than the first, so any leftover tail of the old bytes
  // would show up in the comparison at the next check.
  const auto second = enregistrerFichierLocal("MIRELO Cap Solveo", "rapport été.pdf", "Q291cnQ=", false);
  ASSERT_TRUE(second.ok) << second.erreur;
  EXPECT_EQ(lire(attendu), "Court");  // replaced completely, not overwritten in place
}

TEST_F(CommandesTest, NomsQuiRemontentRestentDansLeDossier) {
  // A folder of ".." and a name that climbs out both fall back to the default names "MIRELO" and
  // "document-mirelo.pdf", inside Documents.
  const auto r = enregistrerFichierLocal("..", "../../x.pdf", "eA==", false);
  ASSERT_TRUE(r.ok) << r.erreur;
  EXPECT_EQ(r.valeur, (racine_ / "profil" / "Documents" / "MIRELO" / "document-mirelo.pdf").string());
  EXPECT_EQ(lire(r.valeur.get<std::string>()), "x");
}

TEST_F(CommandesTest, Base64InvalideNeCreeRien) {
  // '-' and '_' are outside the standard base64 alphabet. The decode fails before any folder is
  // made, which is why not even "profil" exists afterwards.
  const auto r = enregistrerFichierLocal("MIRELO", "a.pdf", "QUJD-_", false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.erreur, "Caractère base64 invalide");
  EXPECT_FALSE(fs::exists(racine_ / "profil"));
}

// `n` times "QUFB" decodes to 3n bytes of 'A' ("QkJC": 'B').
[[maybe_unused]] std::string base64Repete(const char* motif, std::size_t n) {
  std::string texte;
  // No padding is added. The callers use 4-character motifs, so the result is always a whole
  // number of base64 groups.
  for (std::size_t i = 0; i < n; ++i) texte += motif;
  return texte;
}

// directory_iterator gives no particular order. The tests only compare lists of one name, so order
// never matters here.
std::vector<std::string> contenuDossier(const fs::path& dossier) {
  std::vector<std::string> noms;
  for (const auto& entree : fs::directory_iterator(dossier)) noms.push_back(entree.path().filename().string());
  return noms;
}

TEST_F(CommandesTest, DisquePleinGardeLAncienFichierEntier) {
#ifdef _WIN32
  GTEST_SKIP() << "a full disk is a small tmpfs mount, which only Linux has";
#else
  const fs::path documents = racine_ / "profil" / "Documents";
  fs::create_directories(documents);
  // Mounting needs privileges, such as root or a user namespace. Without them the test is skipped
  // rather than failed. The tmpfs holds 64 KiB.
  if (mount("tmpfs", documents.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  // The destructor detaches the mount even when an ASSERT ends the body early. TearDown's
  // remove_all then deletes ordinary files, not a live mount.
  struct Demontage {
    fs::path dossier;
    ~Demontage() { umount2(dossier.c_str(), MNT_DETACH); }
  } demontage{documents};

  // 8000 motifs decode to 24000 bytes, which fits in the 64 KiB mount.
  const auto ancien = enregistrerFichierLocal("MIRELO", "budget.pdf", base64Repete("QUFB", 8000), false);
  ASSERT_TRUE(ancien.ok) << ancien.erreur;
  const std::string contenuAncien(24000, 'A');

  // 20000 motifs decode to 60000 bytes. Next to the 24000-byte old file that makes 84000 bytes,
  // more than 65536, so writing the temporary fails with ENOSPC.
  const auto nouveau = enregistrerFichierLocal("MIRELO", "budget.pdf", base64Repete("QkJC", 20000), false);
  EXPECT_FALSE(nouveau.ok);
  EXPECT_EQ(nouveau.erreur, "Écriture fichier impossible : No space left on device");
  // The old file is still complete, which shows the new content went to a separate file rather
  // than into the target.
  EXPECT_EQ(lire(documents / "MIRELO" / "budget.pdf"), contenuAncien);
  EXPECT_EQ(contenuDossier(documents / "MIRELO"), std::vector<std::string>{"budget.pdf"});  // temporary removed

  // The space the temporary took is back: a content that fits still replaces the old one.
  const auto ensuite = enregistrerFichierLocal("MIRELO", "budget.pdf", base64Repete("QkJC", 8000), false);
  // 24000 new plus 24000 old bytes is 48000, which fits. The temporary and the old file can
  // coexist until the rename.
  ASSERT_TRUE(ensuite.ok) << ensuite.erreur;
  EXPECT_EQ(lire(documents / "MIRELO" / "budget.pdf"), std::string(24000, 'B'));
  EXPECT_EQ(contenuDossier(documents / "MIRELO"), std::vector<std::string>{"budget.pdf"});
#endif
}

// Saving accepts names by extension, matched whatever the case, and stores some names under a
// changed form.
TEST_F(CommandesTest, SeulsLesTypesDeLApplicationSontEnregistres) {
  const fs::path dossier = racine_ / "profil" / "Documents" / "MIRELO";
  // Trailing dots and spaces are dropped. Reserved device names such as con and LPT1 get a leading
  // underscore, whatever the extension.
  const std::pair<const char*, const char*> acceptes[] = {
      {"devis.pdf", "devis.pdf"},
      {"module1.CSV", "module1.CSV"},
      {"prj-sauvegarde-1.mirelo.json", "prj-sauvegarde-1.mirelo.json"},
      {"graphique.Png", "graphique.Png"},
      {"rapport.pdf .", "rapport.pdf"},  // saved under the name Windows would use
      {"con.pdf", "_con.pdf"},
      {"LPT1.csv", "_LPT1.csv"},
  };
  for (const auto& [nom, attendu] : acceptes) {
    const auto r = enregistrerFichierLocal("MIRELO", nom, "QUJD", false);
    ASSERT_TRUE(r.ok) << nom << " " << r.erreur;
    EXPECT_EQ(r.valeur, (dossier / attendu).string()) << nom;
    EXPECT_EQ(lire(dossier / attendu), "ABC") << nom;
  }

  // Clearing the profile lets the final check prove that each refused name made no folder at all.
  fs::remove_all(racine_ / "profil");
  // The refusals include an extension hidden before ".exe", a name that is only an extension, a
  // bare "pdf", and bytes after ".pdf" that make the real extension something else.
  for (const char* nom : {"notes.txt", "outil.exe", "devis.pdf.exe", "page.html", "image.svg", "lanceur.desktop",
                          "script.sh", "pdf", ".pdf", "devis.pdf\xE2\x80\x8B", "sans extension"}) {
    const auto r = enregistrerFichierLocal("MIRELO", nom, "QUJD", false);
    EXPECT_FALSE(r.ok) << nom;
    EXPECT_EQ(r.erreur, texteTypeFichierRefuse) << nom;
  }
  EXPECT_FALSE(fs::exists(racine_ / "profil"));  // refused before any folder is made
}

TEST_F(CommandesTest, EchecsDuSystemeDeFichiers) {
  fs::create_directories(racine_ / "profil");
  // A regular file named Documents blocks creation of the app folder. The error must carry a
  // system text after the prefix.
  std::ofstream(racine_ / "profil" / "Documents") << "un fichier, pas un dossier";
  const auto dossier = enregistrerFichierLocal("MIRELO", "a.pdf", "QUJD", false);
  EXPECT_FALSE(dossier.ok);
  EXPECT_TRUE(dossier.erreur.starts_with("Création dossier impossible : ")) << dossier.erreur;
  EXPECT_GT(dossier.erreur.size(), std::string("Création dossier impossible : ").size());

  fs::remove(racine_ / "profil" / "Documents");
  // A directory takes the target file's name, so the final write fails. The later check shows the
  // temporary was removed, leaving only that directory.
  fs::create_directories(racine_ / "profil" / "Documents" / "MIRELO" / "a.pdf");
  const auto ecriture = enregistrerFichierLocal("MIRELO", "a.pdf", "QUJD", false);
  EXPECT_FALSE(ecriture.ok);
#ifdef _WIN32
  // On Windows, replacing a directory with a file is reported as access denied.
  EXPECT_EQ(ecriture.erreur, "Écriture fichier impossible : " + plateforme::texteErreurSysteme(ERROR_ACCESS_DENIED));
#else
  EXPECT_EQ(ecriture.erreur, "Écriture fichier impossible : Is a directory");
#endif
  EXPECT_EQ(contenuDossier(racine_ / "profil" / "Documents" / "MIRELO"), std::vector<std::string>{"a.pdf"});
}

// A viewer, an antivirus or an indexer may hold the saved file open when it is saved again:
// Windows then refuses the rename for as long as they hold it, Linux never does.
TEST_F(CommandesTest, RemplaceQuandUnAutreProgrammeTientLeFichier) {
  ASSERT_TRUE(enregistrerFichierLocal("MIRELO", "devis.pdf", "QUJD", false).ok);
  const fs::path chemin = racine_ / "profil" / "Documents" / "MIRELO" / "devis.pdf";
  // The stream is held through a unique_ptr, so the other thread can close it by resetting the
  // pointer.
  auto lecteur = std::make_unique<std::ifstream>(chemin, std::ios::binary);
  ASSERT_TRUE(lecteur->is_open());
  // The reader is released after 300 ms. On Windows the save can only succeed if it keeps retrying
  // the rename for at least that long.
  std::thread lacher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lecteur.reset();
  });
  const auto r = enregistrerFichierLocal("MIRELO", "devis.pdf", "Q291cnQ=", false);
  // The join comes before the ASSERT. Otherwise an early return would destroy a joinable thread,
  // which calls std::terminate.
  lacher.join();
  ASSERT_TRUE(r.ok) << r.erreur;
  EXPECT_EQ(lire(chemin), "Court");
  EXPECT_EQ(contenuDossier(chemin.parent_path()), std::vector<std::string>{"devis.pdf"});  // no temporary left
}

TEST_F(CommandesTest, CreationExclusiveNeTouchePasUnFichierExistant) {
  const fs::path chemin = racine_ / "nouveau.tmp";
  std::error_code erreur;
  std::FILE* f = plateforme::creerFichierExclusif(chemin, erreur);
  ASSERT_NE(f, nullptr) << erreur.message();
  ASSERT_GE(std::fputs("premier", f), 0);
  // viderSurDisque flushes the written bytes to the disk and reports success as true.
  EXPECT_TRUE(plateforme::viderSurDisque(f));
  std::fclose(f);

  // A second exclusive creation must fail with file_exists and leave the first content untouched.
  EXPECT_EQ(plateforme::creerFichierExclusif(chemin, erreur), nullptr);
  EXPECT_EQ(erreur, std::errc::file_exists) << erreur.message();
  EXPECT_EQ(lire(chemin), "premier");

  erreur.clear();
  // A missing parent folder gives some other error, so callers can tell "already there" apart from
  // "cannot create".
  EXPECT_EQ(plateforme::creerFichierExclusif(racine_ / "absent" / "x.tmp", erreur), nullptr);
  EXPECT_TRUE(erreur && erreur != std::errc::file_exists) << erreur.message();
}

// System error texts end up in JSON answers: UTF-8 whatever the system's language and code page.
TEST(ErreurSysteme, TexteEnUtf8) {
#ifdef _WIN32
  const unsigned long codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION};
  for (const unsigned long code : codes) {
    const std::string texte = plateforme::texteErreurSysteme(code);
    // The same text as the system's UTF-16 one, converted.
    wchar_t* large = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the buffer argument is really a pointer to a pointer,
    // hence the cast of &large. The system allocates the buffer, and LocalFree releases it.
    // Language 0 lets the system choose.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&large), 0, nullptr);
    ASSERT_NE(large, nullptr) << code;
    const std::wstring attendu(large);
    LocalFree(large);
    // This first call has no output buffer and uses MB_ERR_INVALID_CHARS. It returns the needed
    // length, or 0 when the bytes are not valid UTF-8.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texte.data(), static_cast<int>(texte.size()),
                                      nullptr, 0);
    ASSERT_GT(n, 0) << "not UTF-8: " << code;
    std::wstring relu(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, texte.data(), static_cast<int>(texte.size()), relu.data(), n);
    // starts_with rather than equality, because the helper trims the trailing line break and
    // period that the system text carries (checked just below).
    EXPECT_TRUE(attendu.starts_with(relu)) << code << " " << texte;
    EXPECT_FALSE(texte.ends_with("\n") || texte.ends_with("\r") || texte.ends_with(".")) << texte;
    // nlohmann's dump throws on invalid UTF-8, so this checks that the text can go into a JSON
    // answer as it is.
    EXPECT_NO_THROW((void)json(texte).dump()) << code;
  }
  // An error_code of the system's category takes the same text.
  EXPECT_EQ(plateforme::texteErreur(std::error_code(ERROR_ACCESS_DENIED, std::system_category())),
            plateforme::texteErreurSysteme(ERROR_ACCESS_DENIED));
#else
  EXPECT_EQ(plateforme::texteErreurSysteme(ENOENT), "No such file or directory");
  EXPECT_EQ(plateforme::texteErreur(std::make_error_code(std::errc::is_a_directory)), "Is a directory");
#endif
}

TEST_F(CommandesTest, ElagueSeulementLesSauvegardesAutomatiquesLesPlusAnciennes) {
  ContexteCommandes ctx;
  // "garder" is the number of automatic backups to keep.
  const json args = {{"dossierApp", "MIRELO Cap Solveo"}, {"garder", 7}};
  // No folder yet: nothing to remove.
  EXPECT_EQ(invoquer("elaguer_sauvegardes_auto", args, ctx).valeur, 0);

  const fs::path dossier = racine_ / "profil" / "Documents" / "MIRELO Cap Solveo";
  // A directory with a backup's name must be neither removed nor counted.
  fs::create_directories(dossier / "prj-sauvegarde-auto-99.mirelo.json");  // a folder of that name stays
  // Ten automatic backups, numbered so that text order differs from time order (9 < 10).
  for (int i = 1; i <= 10; ++i) std::ofstream(dossier / ("prj-sauvegarde-auto-" + std::to_string(i) + ".mirelo.json")) << i;
  // A manual save, a .tmp suffix, a non-numeric number, an empty number, a 17-digit number and
  // another file type are not automatic backups and must stay.
  const std::vector<std::string> autres = {"prj-sauvegarde-1.mirelo.json", "prj-sauvegarde-auto-1.mirelo.json.tmp",
                                           "prj-sauvegarde-auto-x1.mirelo.json", "prj-sauvegarde-auto-.mirelo.json",
                                           "budget.pdf", "prj-sauvegarde-auto-12345678901234567.mirelo.json"};
  for (const auto& nom : autres) std::ofstream(dossier / nom) << "garder";
  fs::create_directories(racine_ / "ailleurs");
  std::ofstream(racine_ / "ailleurs" / "prj-sauvegarde-auto-0.mirelo.json") << "hors du dossier";
  // Windows lets only some users make links (and wine none): that case is then left out.
  std::error_code lien;
  // The link is named with number 0, lower than all the others. If it were counted, it would be
  // pruned first and the count would change.
  fs::create_symlink(racine_ / "ailleurs" / "prj-sauvegarde-auto-0.mirelo.json", dossier / "prj-sauvegarde-auto-0.mirelo.json",
                     lien);

  const auto r = invoquer("elaguer_sauvegardes_auto", args, ctx);
  ASSERT_TRUE(r.ok) << r.erreur;
  // There are ten regular backups and 7 are kept, so 3 are removed. Numeric order makes these
  // numbers 1, 2 and 3, not the text-order first three.
  EXPECT_EQ(r.valeur, 3);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(fs::is_regular_file(dossier / ("prj-sauvegarde-auto-" + std::to_string(i) + ".mirelo.json")), i > 3) << i;
  EXPECT_TRUE(fs::is_directory(dossier / "prj-sauvegarde-auto-99.mirelo.json"));
  for (const auto& nom : autres) EXPECT_TRUE(fs::exists(dossier / nom)) << nom;
  // When the link could not be made, lien holds the error and only the target's content is
  // checked.
  EXPECT_TRUE(lien || fs::is_symlink(dossier / "prj-sauvegarde-auto-0.mirelo.json"));
  // The link's target outside the folder still has its content, so pruning never followed the
  // link.
  EXPECT_EQ(lire(racine_ / "ailleurs" / "prj-sauvegarde-auto-0.mirelo.json"), "hors du dossier");

  // A folder name cannot lead elsewhere; keeping none is refused.
  EXPECT_EQ(invoquer("elaguer_sauvegardes_auto", {{"dossierApp", "../MIRELO Cap Solveo"}, {"garder", 1}}, ctx).valeur, 0);
  // Backup 4 survives even with "garder" at 1, because the "../" name resolved to no folder at
  // all.
  EXPECT_TRUE(fs::exists(dossier / "prj-sauvegarde-auto-4.mirelo.json"));
  // "garder" at 0 is refused as an error, not treated as a request to remove everything.
  EXPECT_FALSE(invoquer("elaguer_sauvegardes_auto", {{"dossierApp", "MIRELO Cap Solveo"}, {"garder", 0}}, ctx).ok);
}

TEST_F(CommandesTest, OuvrirApresPasseLeCheminEntier) {
#ifdef _WIN32
  GTEST_SKIP() << "the opener here is a script standing for xdg-open; ShellExecuteW is tried on Windows itself";
#endif
  // With ouvrirApres true, the save hands the saved file to the opener.
  const auto r = enregistrerFichierLocal("MIRELO", "devis final.pdf", "QUJD", true);
  ASSERT_TRUE(r.ok) << r.erreur;
  // The path with its space arrives as exactly one argument, unsplit.
  EXPECT_EQ(argumentsOuvreur(), std::vector<std::string>{r.valeur.get<std::string>()});
}

TEST_F(CommandesTest, DossiersSelonLesVariables) {
  const std::string r = racine_.string();
  // USERPROFILE comes first on every platform.
  EXPECT_EQ(plateforme::dossierDocuments(), racine_ / "profil" / "Documents");
#ifdef _WIN32
  // Without the variables (or with the user's own profile), the shell's known folders.
  EXPECT_EQ(plateforme::systeme::documents(), std::nullopt) << "USERPROFILE names another folder";
  definir("USERPROFILE", std::nullopt);
  const auto documents = plateforme::systeme::documents();
  const auto donnees = plateforme::systeme::donneesApplication();
  ASSERT_TRUE(documents && donnees);
  EXPECT_EQ(plateforme::dossierDocuments(), *documents);
  EXPECT_TRUE(documents->is_absolute()) << documents->string();
  EXPECT_EQ(plateforme::dossierDonneesApplication(), *donnees);
  definir("LOCALAPPDATA", r + "\\local");
  EXPECT_EQ(plateforme::dossierDonneesApplication(), racine_ / "local");
  return;  // XDG variables and HOME are Linux's
#endif

  // With USERPROFILE empty, LOCALAPPDATA serves all three folders on Linux as well.
  definir("USERPROFILE", "");  // empty counts as unset
  definir("LOCALAPPDATA", r + "/local");
  EXPECT_EQ(plateforme::dossierDocuments(), racine_ / "local");
  EXPECT_EQ(plateforme::dossierDonneesApplication(), racine_ / "local");
  EXPECT_EQ(plateforme::dossierCache(), racine_ / "local");

  definir("LOCALAPPDATA", std::nullopt);
  // Without the Windows variables, each folder comes from its own XDG variable.
  definir("XDG_DOCUMENTS_DIR", r + "/docs");
  definir("XDG_DATA_HOME", r + "/data");
  definir("XDG_CACHE_HOME", r + "/cache");
  EXPECT_EQ(plateforme::dossierDocuments(), racine_ / "docs");
  EXPECT_EQ(plateforme::dossierDonneesApplication(), racine_ / "data");
  EXPECT_EQ(plateforme::dossierCache(), racine_ / "cache");

  definir("XDG_DOCUMENTS_DIR", std::nullopt);
  definir("XDG_DATA_HOME", std::nullopt);
  definir("XDG_CACHE_HOME", std::nullopt);
  // Without those either, HOME gives the usual subfolders.
  definir("HOME", r + "/maison");
  EXPECT_EQ(plateforme::dossierDocuments(), racine_ / "maison" / "Documents");
  EXPECT_EQ(plateforme::dossierDonneesApplication(), racine_ / "maison" / ".local" / "share");
  EXPECT_EQ(plateforme::dossierCache(), racine_ / "maison" / ".cache");

  definir("HOME", std::nullopt);
  // Without HOME, documents and cache fall back to the temporary folder; the data folder is not
  // checked here.
  EXPECT_EQ(plateforme::dossierDocuments(), fs::temp_directory_path());
  EXPECT_EQ(plateforme::dossierCache(), fs::temp_directory_path());
}

#ifndef _WIN32
// A desktop in another language names its Documents folder in ~/.config/user-dirs.dirs.
TEST_F(CommandesTest, DocumentsNommesParLeBureau) {
#ifdef _WIN32
  GTEST_SKIP() << "user-dirs.dirs names the Linux desktop's folders; Windows asks the shell";
#endif
  const fs::path maison = racine_ / "maison";
  definir("USERPROFILE", std::nullopt);
  definir("HOME", maison.string());
  fs::create_directories(maison / ".config");
  // Each call truncates and rewrites the file, so each case below is read alone.
  const auto nommer = [&](const std::string& contenu) { std::ofstream(maison / ".config" / "user-dirs.dirs") << contenu; };

  nommer("# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  // The file's $HOME prefix is replaced by the HOME variable.
  EXPECT_EQ(plateforme::dossierDocuments(), maison / "Dokumente");
  const auto r = enregistrerFichierLocal("MIRELO Cap Solveo", "budget.csv", "QUJD", false);
  ASSERT_TRUE(r.ok) << r.erreur;
  EXPECT_EQ(lire(maison / "Dokumente" / "MIRELO Cap Solveo" / "budget.csv"), "ABC");
  // The save went to the named folder, and the default one was never created.
  EXPECT_FALSE(fs::exists(maison / "Documents"));

  // Spaces and tabs around the key and '=' are allowed, and a trailing slash is dropped. An
  // absolute path is used as it is.
  const std::vector<std::pair<std::string, fs::path>> cas = {
      {" \tXDG_DOCUMENTS_DIR =\t\"$HOME/Mes documents/\"  \n", maison / "Mes documents"},
      {"XDG_DOCUMENTS_DIR=\"/srv/partage/docs\"\n", "/srv/partage/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", maison / "B"},  // the last wins
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", maison},  // a folder the user turned off
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", maison / "Dokumente"},  // no final newline
      // Lines that name no folder: the default.
      {"XDG_DOCUMENTS_DIR=\"Dokumente\"\n", maison / "Documents"},
      {"XDG_DOCUMENTS_DIR=$HOME/Dokumente\n", maison / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\n", maison / "Documents"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", maison / "Documents"},
      {"XDG_DOCUMENTS_DIRS=\"$HOME/Dokumente\"\n", maison / "Documents"},
      {"XDG_DESKTOP_DIR=\"$HOME/Dokumente\"\n", maison / "Documents"},
      {"", maison / "Documents"},
  };
  // Each case rewrites the file before the lookup, so no earlier content affects it.
  for (const auto& [contenu, attendu] : cas) {
    nommer(contenu);
    EXPECT_EQ(plateforme::dossierDocuments(), attendu) << contenu;
  }

  // XDG_CONFIG_HOME moves the file; the variable XDG_DOCUMENTS_DIR and the Windows ones come first.
  nommer("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  fs::create_directories(racine_ / "config");
  std::ofstream(racine_ / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n";
  definir("XDG_CONFIG_HOME", (racine_ / "config").string());
  // The file under XDG_CONFIG_HOME is read instead of ~/.config/user-dirs.dirs.
  EXPECT_EQ(plateforme::dossierDocuments(), maison / "Documentos");
  definir("XDG_DOCUMENTS_DIR", (racine_ / "docs").string());
  // The XDG_DOCUMENTS_DIR variable overrides the file's line.
  EXPECT_EQ(plateforme::dossierDocuments(), racine_ / "docs");
  definir("USERPROFILE", (racine_ / "profil").string());
  // USERPROFILE overrides everything, as in SetUp's normal state.
  EXPECT_EQ(plateforme::dossierDocuments(), racine_ / "profil" / "Documents");
}
#endif

TEST_F(CommandesTest, LiensHorsListeRefuses) {
  // The refusals cover plain http, any change of case in scheme or host, a host with no path, a
  // host used as a prefix, other schemes and leading spaces. They also cover spaces, quotes,
  // backticks, control bytes, an embedded NUL, raw non-ASCII, certain punctuation, and '%' not
  // followed by two hex digits, such as "%4".
  for (const std::string& url : std::initializer_list<std::string>{
           "https://exemple.com/", "http://wa.me/123", "http://www.mirelo.app/", "HTTPS://WA.ME/123",
           "https://Wa.me/123", "https://www.MIRELO.app/", "https://wa.me", "https://wa.me.evil.com/",
           "file:///etc/passwd", " https://wa.me/1", "",
           // allowed prefix, but characters a URI never holds as they are
           "https://wa.me/1?text=bonjour tout", "https://wa.me/1?text=\"x\"", "https://wa.me/1?text=`id`",
           "https://wa.me/1\n", "https://wa.me/1\r\nx", "https://wa.me/1\t", "https://wa.me/1\x7f",
           std::string("https://wa.me/1\0--x", 19), "https://wa.me/1?text=\xC3\xA9", "https://wa.me/1|x",
           "https://www.mirelo.app/<script>", "https://wa.me/1\\x", "https://wa.me/1^x", "https://wa.me/{1}",
           "https://wa.me/1?text=%", "https://wa.me/1?text=%4", "https://wa.me/1?text=%zz"}) {
    const auto r = ouvrirUrlExterne(url);
    EXPECT_FALSE(r.ok) << url;
    EXPECT_EQ(r.erreur, texteRefusLien) << url;
  }
  // The refusal text is a fixed French sentence; only its start is checked.
  EXPECT_TRUE(std::string(texteRefusLien).starts_with("Seule l'ouverture volontaire de WhatsApp"));
}

TEST_F(CommandesTest, LienAutoriseArriveEnUnSeulArgument) {
#ifdef _WIN32
  GTEST_SKIP() << "the opener here is a script standing for xdg-open; ShellExecuteW is tried on Windows itself";
#endif
  // What encodeURIComponent leaves as it is: ' ( ) ! * besides the percent-encoded rest.
  const std::string url = "https://wa.me/22500000000?text=Rejoignez%20l'%C3%A9quipe%20(projet)%20!*;$&=+,~-._";
  // The link goes directly to the fake opener, and the trace shows it as one argument with ', $, &
  // and ; unchanged.
  const auto r = ouvrirUrlExterne(url);
  ASSERT_TRUE(r.ok) << r.erreur;
  // A successful opening answers a null value.
  EXPECT_TRUE(r.valeur.is_null());
  EXPECT_EQ(argumentsOuvreur(), std::vector<std::string>{url});
}

TEST_F(CommandesTest, SiteDuFabricantAutoriseEtOuvreurAbsent) {
#ifdef _WIN32
  GTEST_SKIP() << "the opener here is a script standing for xdg-open; ShellExecuteW is tried on Windows itself";
#endif
  EXPECT_TRUE(ouvrirUrlExterne("https://www.mirelo.app/aide").ok);
  EXPECT_EQ(argumentsOuvreur(), std::vector<std::string>{"https://www.mirelo.app/aide"});

  // PATH now names a missing folder, so no opener is found. The error carries the system's text
  // for the missing program.
  definir("PATH", (racine_ / "vide").string());
  const auto r = ouvrirUrlExterne("https://wa.me/22500000000");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.erreur, "Ouverture externe impossible : No such file or directory");
}

// The opener's verdict reaches the caller: a saved file opens, or the command says in French
// why not (xdg-open's statuses: 3 no program for the type, 4 the program failed).
TEST_F(CommandesTest, OuvertureDuFichierDitPourquoiElleEchoue) {
#ifdef _WIN32
  GTEST_SKIP() << "the opener here is a script standing for xdg-open; ShellExecuteW is tried on Windows itself";
#endif
  // Rewrites the fake with a final command that sets its exit status. It also removes argv, so the
  // next argumentsOuvreur call waits for this run's trace.
  const auto ouvreur = [&](const std::string& fin) {
    const fs::path script = racine_ / "bin" / "xdg-open";
    const std::string argv = (racine_ / "argv").string();
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << argv << ".tmp' && mv '" << argv << ".tmp' '" << argv
                          << "'\n" << fin << "\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::remove(racine_ / "argv");
  };
  ContexteCommandes ctx;
  ASSERT_TRUE(enregistrerFichierLocal("MIRELO", "liste.pdf", "JVBERg==", false).ok);
  const std::string chemin = (racine_ / "profil" / "Documents" / "MIRELO" / "liste.pdf").string();

  struct Cas {
    const char* fin;
    bool ok;
    const char* erreur;
  };
  // Status 0 succeeds, and 3 and 4 map to French reasons. Any other status is reported with its
  // number.
  for (const Cas& c : {Cas{"exit 0", true, ""},
                       Cas{"exit 3", false, "aucun programme n'est associé à ce type de fichier"},
                       Cas{"exit 4", false, "le programme associé n'a pas pu l'ouvrir"},
                       Cas{"exit 7", false, "le programme d'ouverture a échoué (code 7)"}}) {
    ouvreur(c.fin);
    // Goes through the dispatcher, which answers the opened path on success.
    const auto r = invoquer("ouvrir_fichier_local", {{"dossierApp", "MIRELO"}, {"nomFichier", "liste.pdf"}}, ctx);
    EXPECT_EQ(r.ok, c.ok) << c.fin;
    if (c.ok) EXPECT_EQ(r.valeur, chemin);
    else EXPECT_EQ(r.erreur, std::string("Ouverture du fichier impossible : ") + c.erreur) << c.fin;
    // Every case, including the failures, started the opener with the full path.
    EXPECT_EQ(argumentsOuvreur(), std::vector<std::string>{chemin}) << c.fin;
  }

  // A link the opener cannot handle is reported the same way.
  ouvreur("exit 3");
  EXPECT_EQ(ouvrirUrlExterne("https://wa.me/22500000000").erreur,
            "Ouverture externe impossible : aucun programme n'est associé à ce type de fichier");
  // Saving with opening asked still answers the saved file: its opening is not waited for. The
  // opener's trace is awaited before anything else is checked, or its late write would be seen there.
  fs::remove(racine_ / "argv");
  // The save answers without waiting for the opening. The awaited trace keeps this late write from
  // being seen by the check after 557.
  const auto enregistre = enregistrerFichierLocal("MIRELO", "autre.pdf", "JVBERg==", true);
  EXPECT_TRUE(enregistre.ok) << enregistre.erreur;
  EXPECT_EQ(argumentsOuvreur(), std::vector<std::string>{(racine_ / "profil" / "Documents" / "MIRELO" / "autre.pdf").string()});

  // Nothing is started for a file that is not there or a type the application does not write.
  fs::remove(racine_ / "argv");
  // A missing file or a refused type is rejected before anything is started.
  EXPECT_EQ(ouvrirFichierLocal("MIRELO", "absent.pdf").erreur, "Ouverture du fichier impossible : fichier introuvable");
  EXPECT_EQ(ouvrirFichierLocal("MIRELO", "script.sh").erreur, texteTypeFichierRefuse);
  // Gives a wrongly started opener 50 ms to leave a trace, so its absence means something.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(racine_ / "argv"));

  // An opener still running when the verdict is due has started the program.
  ouvreur("sleep 2");
  // The 100 ms deadline expires while the script sleeps for 2 s. nullopt means no error: an opener
  // still running counts as having started the program.
  EXPECT_EQ(plateforme::ouvrirAvecProgrammeAssocie(chemin, std::chrono::milliseconds(100)), std::nullopt);
}

TEST_F(CommandesTest, DispatcherVerifieLesArguments) {
  ContexteCommandes ctx;
  const json valides = {{"dossierApp", "MIRELO"}, {"nomFichier", "a.csv"}, {"contenuBase64", "QUJD"},
                        {"ouvrirApres", false}};
  // A full, well-typed set of arguments succeeds, and the answer is the saved path.
  const auto r = invoquer("enregistrer_fichier_local", valides, ctx);
  ASSERT_TRUE(r.ok) << r.erreur;
  EXPECT_EQ(lire(r.valeur.get<std::string>()), "ABC");

  struct Cas {
    const char* commande;
    json args;
    const char* erreur;
  };
  // In order, these cover an unknown command, a missing argument and a wrongly typed one, and null
  // arguments treated like an empty object. They also cover an array or a string instead of an
  // object, and valid arguments whose refused link returns the command's own error unprefixed.
  const Cas cas[] = {
      {"supprimer_tout", json::object(), "Commande inconnue : supprimer_tout"},
      {"enregistrer_fichier_local", json::object(),
       "Commande enregistrer_fichier_local : argument « dossierApp » manquant ou invalide"},
      {"ouvrir_url_externe", {{"url", 12}}, "Commande ouvrir_url_externe : argument « url » manquant ou invalide"},
      {"ouvrir_url_externe", nullptr, "Commande ouvrir_url_externe : argument « url » manquant ou invalide"},
      {"ouvrir_url_externe", json::array({"https://wa.me/1"}),
       "Commande ouvrir_url_externe : les arguments doivent former un objet"},
      {"ouvrir_url_externe", "https://wa.me/1", "Commande ouvrir_url_externe : les arguments doivent former un objet"},
      {"ouvrir_url_externe", {{"url", "https://exemple.com/"}}, texteRefusLien},
  };
  for (const auto& c : cas) {
    const auto resultat = invoquer(c.commande, c.args, ctx);
    EXPECT_FALSE(resultat.ok) << c.commande << " " << c.args;
    EXPECT_EQ(resultat.erreur, c.erreur) << c.args;
  }

  // nullopt removes the key, and the other values have the wrong type. "true" and 1 are not
  // booleans here.
  const std::pair<std::string, std::optional<json>> remplacements[] = {
      {"nomFichier", std::nullopt}, {"nomFichier", nullptr}, {"contenuBase64", json::array()},
      {"ouvrirApres", "true"},      {"ouvrirApres", 1},
  };
  for (const auto& [cle, valeur] : remplacements) {
    json args = valides;
    if (valeur) args[cle] = *valeur;
    else args.erase(cle);
    EXPECT_EQ(invoquer("enregistrer_fichier_local", args, ctx).erreur,
              "Commande enregistrer_fichier_local : argument « " + cle + " » manquant ou invalide")
        << args;
  }
}

// Only one line of sensible length reaches the desktop; without a desktop, and when the desktop
// refuses, the page gets why.
TEST(Dispatcher, NotificationDesEcheances) {
  ContexteCommandes ctx;
  std::vector<std::string> montrees;
  std::optional<std::string> refusBureau;
  const auto notifier = [&](const json& args) { return invoquer("notifier_echeances", args, ctx); };
  // Without ctx.notifier, the command reports that notifications are unavailable.
  EXPECT_EQ(notifier({{"texte", "3 échéances dans les 7 jours"}}).erreur,
            "Notifications du bureau indisponibles sur cet appareil");

  // A returned nullopt means the desktop showed the text. A string is the desktop's refusal.
  ctx.notifier = [&](const std::string& texte) {
    montrees.push_back(texte);
    return refusBureau;
  };
  const std::string prefixe = "Commande notifier_echeances : ";
  const std::string de200(200, 'e');
  std::string accents200;
  // 200 "é" are 400 bytes and are accepted, while 201 'e' are refused. The limit therefore counts
  // characters, not bytes.
  for (int i = 0; i < 200; ++i) accents200 += "é";  // 400 bytes, 200 characters
  // Text that is only spaces counts as empty. A newline or an escape byte is refused, as is a
  // non-string or missing text.
  const std::pair<json, std::string> cas[] = {
      {{{"texte", "3 échéances dans les 7 jours, 1 en retard"}}, ""},
      {{{"texte", de200}}, ""},
      {{{"texte", accents200}}, ""},
      {{{"texte", de200 + "e"}}, prefixe + "texte de la notification trop long (200 caractères au plus)"},
      {{{"texte", ""}}, prefixe + "texte de la notification vide"},
      {{{"texte", "   "}}, prefixe + "texte de la notification vide"},
      {{{"texte", "2 échéances\nen retard"}}, prefixe + "texte de la notification sur une seule ligne, sans caractère de contrôle"},
      {{{"texte", std::string("a\x1b[2Jb")}}, prefixe + "texte de la notification sur une seule ligne, sans caractère de contrôle"},
      {{{"texte", 3}}, prefixe + "argument « texte » manquant ou invalide"},
      {json::object(), prefixe + "argument « texte » manquant ou invalide"},
  };
  for (const auto& [args, erreur] : cas) {
    const auto r = notifier(args);
    EXPECT_EQ(r.ok, erreur.empty()) << args;
    EXPECT_EQ(r.erreur, erreur) << args;
  }
  // Only the three accepted texts reached the desktop, so every check runs before the notifier is
  // called.
  EXPECT_EQ(montrees, (std::vector<std::string>{"3 échéances dans les 7 jours, 1 en retard", de200, accents200}));

  refusBureau = "Notifications du bureau indisponibles : aucun bus de session";
  // The desktop's refusal text is returned as it is, without the command prefix.
  EXPECT_EQ(notifier({{"texte", "1 échéance en retard"}}).erreur, *refusBureau);
}

TEST(Dispatcher, EntiersSur16BitsEtExceptionsContenues) {
  // A private table lets the dispatcher be tested with a 16-bit argument and a handler that
  // throws.
  const std::vector<Commande> table = {
      {"demarrer", {{"port", TypeArgument::Entier16}},
       [](const json& args, ContexteCommandes&) { return ResultatCommande::succes(args["port"]); }},
      {"casse", {}, [](const json&, ContexteCommandes&) -> ResultatCommande { throw std::runtime_error("boum"); }},
  };
  ContexteCommandes ctx;
  // 0 and 65535 are the accepted bounds, and an integer parsed from JSON text passes too.
  EXPECT_EQ(invoquer(table, "demarrer", {{"port", 47820}}, ctx).valeur, 47820);
  EXPECT_EQ(invoquer(table, "demarrer", {{"port", 0}}, ctx).valeur, 0);
  EXPECT_EQ(invoquer(table, "demarrer", {{"port", 65535}}, ctx).valeur, 65535);
  EXPECT_EQ(invoquer(table, "demarrer", json::parse(R"({"port": 8080})"), ctx).valeur, 8080);
  // Refused: one past the top, a negative number, a float even with an integral value, a string, a
  // boolean, and 2^64−1, which only an unsigned JSON number can hold.
  for (const json& port : {json(65536), json(-1), json(47820.0), json("47820"), json(true),
                           json::parse("18446744073709551615")})
    EXPECT_EQ(invoquer(table, "demarrer", {{"port", port}}, ctx).erreur,
              "Commande demarrer : argument « port » manquant ou invalide")
        << port;

  // The exception becomes an error that ends with what(). Null arguments pass here because "casse"
  // declares none.
  const auto r = invoquer(table, "casse", nullptr, ctx);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.erreur, "Commande casse : erreur interne : boum");
}

}  // namespace
}  // namespace mirelo
