#!/usr/bin/env bash
# Windows installer test under wine, silent (/S), in a fresh wine prefix and HOME:
#  1. it installs for the user alone (no administrator asked): the program, its icon and
#     the uninstaller under LOCALAPPDATA\Programs, a Start-menu shortcut with the icon, the
#     uninstall entry in HKCU with the version of package.json;
#  2. the uninstaller removes exactly those, and keeps the user's data (LOCALAPPDATA\MIRELO),
#     saved files (Documents\MIRELO Cap Solveo) and anything else put in the program's folder.
# Usage: e2e/installateur-windows.sh build-windows/MIRELO-Cap-Solveo-<version>-setup.exe
set -euo pipefail
cd "$(dirname "$0")/.."
produit="MIRELO Cap Solveo"
cle="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$produit"

echec() { echo "installateur-windows: ÉCHEC: $*" >&2; exit 1; }
installateur=$(realpath "${1:-}") && [ -f "$installateur" ] ||
  echec "installateur introuvable : ${1:-} (make package-windows)"
version=$(node -p 'require("./package.json").version')

mkdir -p .tmp
travail=$(mktemp -d "$PWD/.tmp/installateur-windows.XXXXXX")
export HOME="$travail/maison" WINEPREFIX="$travail/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
mkdir -p "$HOME/Documents"
nettoyer() {
  wineserver -k 2>/dev/null || true
  rm -rf "$travail"
}
trap nettoyer EXIT

grep -aq 'level="asInvoker"' "$installateur" || echec "le manifeste de l'installateur demande d'autres droits que l'utilisateur"

wine wineboot --init >/dev/null 2>&1 || true
wineserver -w
# A Windows folder variable, as a path of this system.
dossier() { winepath -u "$(wine cmd /c echo "%$1%" | tr -d '\r')" 2>/dev/null; }
local_=$(dossier LOCALAPPDATA)
menu=$(dossier APPDATA)/Microsoft/Windows/"Start Menu"/Programs
documents=$(dossier USERPROFILE)/Documents
[ -d "$local_" ] || echec "LOCALAPPDATA introuvable dans le préfixe wine"
programme="$local_/Programs/$produit"

# 1. Install.
wine "$installateur" /S || echec "l'installation silencieuse a échoué"
wineserver -w
for f in mirelo.exe mirelo.ico desinstaller.exe; do [ -f "$programme/$f" ] || echec "$f absent de $programme"; done
raccourci="$menu/$produit.lnk"
[ -f "$raccourci" ] || echec "raccourci absent du menu Démarrer : $raccourci"
cible=$(strings -el "$raccourci")
grep -q 'Programs\\MIRELO Cap Solveo\\mirelo.ico' <<< "$cible" || echec "le raccourci n'a pas l'icône de l'application"
grep -qx 'mirelo.exe' <<< "$cible" || echec "le raccourci ne lance pas mirelo.exe"
entree=$(wine reg query "$cle" 2>/dev/null | tr -d '\r') || echec "entrée de désinstallation absente de HKCU"
for attendu in "DisplayVersion    REG_SZ    $version" "DisplayName    REG_SZ    $produit" \
               "UninstallString    REG_SZ    \"C:\\users\\" 'desinstaller.exe"'; do
  grep -qF "$attendu" <<< "$entree" || echec "entrée de désinstallation sans « $attendu » :$entree"
done
echo "installateur-windows: installé pour l'utilisateur seul (programme, raccourci, entrée HKCU $version)"

# 2. Uninstall, with the user's data in place.
mkdir -p "$local_/MIRELO/com.mirelo.cap-solveo" "$documents/$produit"
echo '{"actif":false}' > "$local_/MIRELO/com.mirelo.cap-solveo/wifi_state.json"
echo 'poste;montant' > "$documents/$produit/budget.csv"
echo 'à moi' > "$programme/notes.txt"
wine "$programme/desinstaller.exe" /S || echec "la désinstallation silencieuse a échoué"
wineserver -w  # the uninstaller runs from a copy of itself in the temporary folder
for f in mirelo.exe mirelo.ico desinstaller.exe; do [ ! -e "$programme/$f" ] || echec "$f reste après la désinstallation"; done
[ ! -e "$raccourci" ] || echec "le raccourci reste après la désinstallation"
! wine reg query "$cle" >/dev/null 2>&1 || echec "l'entrée de désinstallation reste dans HKCU"
[ -f "$local_/MIRELO/com.mirelo.cap-solveo/wifi_state.json" ] || echec "données de l'utilisateur supprimées"
[ -f "$documents/$produit/budget.csv" ] || echec "fichiers enregistrés supprimés"
[ -f "$programme/notes.txt" ] || echec "un fichier de l'utilisateur dans le dossier du programme a été supprimé"
echo "installateur-windows: désinstallé ; programme, raccourci et entrée retirés, données et fichiers de l'utilisateur conservés"
