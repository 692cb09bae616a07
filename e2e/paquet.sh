#!/usr/bin/env bash
# Package test: the .deb from scripts/paquet on this machine, as a user gets it.
#  1. lintian (no error, no warning, binaries hardened and stripped), desktop-file-validate
#     and appstreamcli judge the package and the files it holds.
#  2. apt-get installs it; dpkg -L lists what the package holds.
#  3. /usr/bin/mirelo-cap-solveo runs under Xvfb with a fresh HOME and no folder
#     variables, a probe preloaded (build/bureau/libmirelo-sonde-paquet.so): the UI's
#     first screen shows, the bridge answers, data lands in the user's folders and
#     nothing under /usr changes; the window's title and class are the desktop entry's.
#  4. apt-get removes it: none of its files remain, the user's data does.
# Needs root (or sudo). Whatever fails, the package is removed and the work folder deleted.
# Usage: e2e/paquet.sh build/mirelo-cap-solveo_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
paquet=mirelo-cap-solveo
sonde="$PWD/build/bureau/libmirelo-sonde-paquet.so"

echec() { echo "paquet: ÉCHEC: $*" >&2; exit 1; }
deb=$(realpath "${1:-}") && [ -f "$deb" ] || echec "paquet .deb introuvable : ${1:-} (scripts/paquet)"
[ -f "$sonde" ] || echec "$sonde introuvable (scripts/build release mirelo-sonde-paquet)"
# An installation made before the test belongs to someone: the test does not remove it.
if dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q 'install ok installed'; then
  echec "$paquet est déjà installé ; retirez-le (apt-get remove $paquet) avant ce test"
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300)

mkdir -p .tmp
travail=$(mktemp -d "$PWD/.tmp/paquet.XXXXXX")
installe=""
nettoyer() {
  [ -z "$installe" ] || "${apt[@]}" remove "$paquet" >/dev/null 2>&1 || true
  rm -rf "$travail"
}
trap nettoyer EXIT

# 1. Outside judges.
avis=$(lintian -I --fail-on error,warning "$deb") || { echo "$avis"; echec "lintian"; }
# Debian's hardening flags and stripping, which lintian reports only as information.
! grep -E 'hardening-no-|binary-has-unneeded-section' <<< "$avis" || echec "lintian : binaires non durcis ou mal épurés"
dpkg-deb -x "$deb" "$travail/contenu"
desktop-file-validate "$travail"/contenu/usr/share/applications/*.desktop || echec "desktop-file-validate"
appstreamcli validate --no-net "$travail"/contenu/usr/share/metainfo/*.metainfo.xml >/dev/null ||
  echec "appstreamcli validate --no-net"
echo "paquet: lintian, desktop-file-validate et appstreamcli OK"

# 2. Install. The package's paths that exist already (shared folders such as /usr/bin) are
# noted first: after removal, only those may remain.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\.||; s|/$||' | grep . > "$travail/contenu.liste"
while read -r chemin; do [ ! -e "$chemin" ] || echo "$chemin"; done < "$travail/contenu.liste" > "$travail/existants"
installe=1
"${apt[@]}" install "$deb" >/dev/null || echec "apt-get install $deb"
dpkg -L "$paquet" | grep -vx '/\.' > "$travail/installes"
diff <(sort "$travail/contenu.liste") <(sort "$travail/installes") >/dev/null ||
  echec "dpkg -L ne liste pas le contenu du paquet"
echo "paquet: installé ($(grep -c . "$travail/installes") chemins)"

# 3. The installed program, as a user starts it: HOME only, every folder taken from it.
maison="$travail/maison"
mkdir -p "$maison"
touch "$travail/marque"
rapport=$(env -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u LOCALAPPDATA \
  -u USERPROFILE HOME="$maison" \
  timeout 90 xvfb-run -a -s "-screen 0 1280x900x24" env LD_PRELOAD="$sonde" "/usr/bin/$paquet") ||
  echec "/usr/bin/$paquet interrompu"
# The program writes nothing under /usr (compiled Python files of the checks aside).
ecrits=$(find /usr -xdev -newer "$travail/marque" ! -type d ! -path '*/__pycache__/*' -print)
[ -z "$ecrits" ] || echec "écrit sous /usr : $ecrits"

RAPPORT="$rapport" MAISON="$maison" BUREAU="/usr/share/applications/com.mirelo.cap-solveo.desktop" python3 - <<'PY'
import configparser, json, os, sys
try:
    r = json.loads(os.environ["RAPPORT"].strip().splitlines()[-1])
except (ValueError, IndexError) as e:
    sys.exit(f"paquet: ÉCHEC: rapport illisible : {e}")
entree = configparser.ConfigParser(interpolation=None)
entree.optionxform = str
entree.read(os.environ["BUREAU"], encoding="utf-8")
entree = entree["Desktop Entry"]
maison, p = os.environ["MAISON"], r["page"]
fautes = []
def verifier(condition, message):
    if not condition:
        fautes.append(message)

verifier(p.get("adresse", "").startswith("mirelo://app/"), f"page hors de mirelo://app/ : {p.get('adresse')}")
verifier("exception" not in p, f"exception dans la page : {p.get('exception')}")
verifier(p.get("erreurs") == [], f"erreurs dans la page : {p.get('erreurs')}")
verifier(p.get("ecran_initial") == "initialisation", f"écran initial {p.get('ecran_initial')}, pas l'initialisation")
verifier((p.get("etat_wifi") or {}).get("actif") is False, f"commande Wi-Fi sans réponse : {p.get('etat_wifi')}")
verifier(isinstance(r.get("premier_affichage_ms"), (int, float)), "premier affichage non mesuré")
verifier(r.get("titre") == entree["Name"], f"titre de la fenêtre {r.get('titre')!r}, pas {entree['Name']!r}")
verifier((r.get("classe") or [None, None])[1] == entree["StartupWMClass"],
         f"classe de la fenêtre {r.get('classe')}, pas StartupWMClass={entree['StartupWMClass']}")

attendu = os.path.join(maison, "Documents", "MIRELO Cap Solveo", "essai-paquet.csv")
verifier(p.get("chemin_fichier") == attendu, f"fichier enregistré hors de ~/Documents : {p.get('chemin_fichier')!r}")
try:
    with open(attendu, encoding="utf-8") as f:
        verifier(f.read() == p.get("contenu_fichier"), "contenu du fichier enregistré différent")
except OSError as e:
    fautes.append(f"fichier enregistré illisible : {e}")
donnees = os.path.join(maison, ".local", "share", "MIRELO", "com.mirelo.cap-solveo", "donnees-web")
verifier(os.path.isdir(donnees) and any(os.scandir(donnees)), f"profil web absent de ~/.local/share : {donnees}")
# The web engine's cache goes to the cache folder, apart from the user's data.
cache = os.path.join(maison, ".cache", "MIRELO", "com.mirelo.cap-solveo", "cache-web")
verifier(os.path.isdir(cache), f"cache web absent de ~/.cache : {cache}")
verifier(not os.path.exists(os.path.join(os.path.dirname(donnees), "cache-web")), "cache web dans ~/.local/share")
if fautes:
    sys.exit("paquet: ÉCHEC:\n  " + "\n  ".join(fautes))
print(f"paquet: /usr/bin/mirelo-cap-solveo : interface, pont, dossiers, titre et classe OK (premier affichage {r['premier_affichage_ms']:.0f} ms)")
PY
find "$maison" -type f | sort > "$travail/donnees.avant"
grep -q . "$travail/donnees.avant" || echec "aucune donnée dans $maison"

# 4. Remove: every installed path is gone, save the folders that existed before; the user's data stays.
"${apt[@]}" remove "$paquet" >/dev/null || echec "apt-get remove $paquet"
installe=""
restes=$(while read -r chemin; do
  if [ -e "$chemin" ] && { [ ! -d "$chemin" ] || ! grep -qxF "$chemin" "$travail/existants"; }; then echo "$chemin"; fi
done < "$travail/installes")
[ -z "$restes" ] || echec "restent après apt-get remove : $restes"
diff <(find "$maison" -type f | sort) "$travail/donnees.avant" >/dev/null ||
  echec "les données de l'utilisateur ont changé au retrait du paquet"
echo "paquet: retiré sans reste ; les $(grep -c . "$travail/donnees.avant") fichiers de l'utilisateur demeurent"
echo "paquet: tous les contrôles sont passés"
