#!/usr/bin/env bash
# The window's start and memory next to its floor, a minimal web view program set up
# like it (mirelo-plancher-fenetre), run interleaved under one Xvfb (starting the
# virtual screen is not part of any figure). Each of 5 rounds runs:
#   - the floor, on a fresh profile;
#   - the desktop smoke executable with --mesure-demarrage on a fresh profile: the
#     first set-up, done by its page script (PIN, organisation name) up to the dashboard;
#   - the same on that profile again: the lock screen, unlocked with the PIN, then the
#     dashboard with the session open, where the memory is read;
#   - that last run once more with MIRELO_RENDU=materiel (accelerated compositing kept,
#     as on a machine with a GPU), for the memory both ways;
#   - the browser window mode (mirelo --navigateur, Chromium) on a fresh user, then on that
#     user again (bench/demarrage-navigateur.mjs; skipped where no network namespace can be made).
# Cold start: process start to the first animation frame after DOMContentLoaded (browser mode: from
# just before the program starts to the later of DOMContentLoaded's end and the first contentful paint).
# Memory: PSS summed over the process and all its children (web engine processes).
# Prints medians and ratios of medians as "name: value unit" lines.
# MIRELO_BUILD=build-x measures another build folder.
# bench/demarrage.sh NAME COMMAND... measures only the cold start of another program that
# prints the same report (the installed program with its probe: bench/paquet.sh) as "NAME: <ms> ms".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MIRELO_BUILD:-build}
if [ $# -gt 0 ]; then
  nom=$1
  shift
  commande=("$@")
else
  for binaire in "$build/bureau/mirelo-essai-bureau" "$build/bureau/mirelo-plancher-fenetre"; do
    [ -x "$binaire" ] || { echo "demarrage: $binaire introuvable (scripts/build release)" >&2; exit 1; }
  done
fi

mkdir -p .tmp
travail=$(mktemp -d "$PWD/.tmp/demarrage.XXXXXX")
xvfb=""
nettoyer() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$travail"
}
trap nettoyer EXIT

# Xvfb writes the display number it picked to fd 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$travail/affichage" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$travail/affichage" ] && break; sleep 0.1; done
[ -s "$travail/affichage" ] || { echo "demarrage: Xvfb n'a pas démarré" >&2; exit 1; }
export DISPLAY=":$(cat "$travail/affichage")"

# executer PROFILE COMMAND...: one run on that profile; prints its report's last line.
executer() {
  local profil=$1
  shift
  mkdir -p "$profil"
  HOME="$profil" XDG_DATA_HOME="$profil/donnees" USERPROFILE="$profil/utilisateur" \
    LOCALAPPDATA="$profil/local" timeout 60 "$@" | tail -n 1 || { echo "demarrage: échec de $*" >&2; exit 1; }
}

if [ -n "${nom:-}" ]; then
  mesures=()
  for n in 1 2 3 4 5; do
    rapport=$(executer "$travail/profil-$n" "${commande[@]}")
    mesures+=("$(printf '%s' "$rapport" | python3 -c 'import json, sys; print(json.load(sys.stdin)["premier_affichage_ms"])')")
  done
  printf '%s\n' "${mesures[@]}" | sort -g | sed -n 3p |
    awk -v nom="$nom" '{ printf "%s: %.0f ms\n", nom, $1 }'
  exit 0
fi

essai="$build/bureau/mirelo-essai-bureau"
for n in 1 2 3 4 5; do
  { printf 'plancher '; executer "$travail/plancher-$n" "$build/bureau/mirelo-plancher-fenetre"; } >>"$travail/mesures"
  profil="$travail/profil-$n"
  { printf 'initialisation '; executer "$profil" "$essai" --mesure-demarrage; } >>"$travail/mesures"
  { printf 'reprise '; executer "$profil" "$essai" --mesure-demarrage; } >>"$travail/mesures"
  { printf 'reprise_acceleree '; MIRELO_RENDU=materiel executer "$profil" "$essai" --mesure-demarrage; } >>"$travail/mesures"
  # The browser window mode beside it: a fresh user, then the same user again.
  for genre in navigateur navigateur_reprise; do
    rapport=$(timeout 90 node bench/demarrage-navigateur.mjs "$travail/navigateur-$n" | tail -n 1) ||
      { echo "demarrage: échec de mirelo --navigateur" >&2; exit 1; }
    case "$rapport" in skip*) echo "demarrage: $rapport" >&2 ;; *) echo "$genre $rapport" >>"$travail/mesures" ;; esac
  done
done

python3 - "$travail/mesures" <<'PY'
import json, statistics, sys
runs = {}
for ligne in open(sys.argv[1], encoding="utf-8"):
    genre, _, texte = ligne.partition(" ")
    rapport = json.loads(texte)
    page = rapport.get("page", {})
    if "exception" in page or (genre in ("initialisation", "reprise", "reprise_acceleree") and page.get("titre_tableau") is None):
        sys.exit(f"demarrage: {genre} n'a pas atteint le tableau de bord : {page}")
    runs.setdefault(genre, []).append(rapport)

def median(genre, cle, page=False):
    valeurs = [(r["page"] if page else r)[cle] for r in runs[genre]]
    return statistics.median(valeurs)

def ligne(nom, valeur, unite):
    print(f"{nom}: {valeur:.0f} {unite}" if unite == "ms" else f"{nom}: {valeur:.2f} {unite}".rstrip())

plancher = median("plancher", "premier_affichage_ms")
app = median("initialisation", "premier_affichage_ms")
ligne("floor_first_paint_median", plancher, "ms")
ligne("cold_start_first_paint_median", app, "ms")
ligne("cold_start_ratio_to_floor", app / plancher, "")
ligne("lock_screen_first_paint_median", median("reprise", "premier_affichage_ms"), "ms")
ligne("floor_window_mapped_median", median("plancher", "fenetre_affichee_ms"), "ms")
ligne("window_mapped_median", median("initialisation", "fenetre_affichee_ms"), "ms")
mo = lambda ko: ko / 1024
pss_plancher = mo(median("plancher", "pss_premier_affichage_ko"))
pss_app = mo(median("initialisation", "pss_premier_affichage_ko"))
pss_tableau = mo(median("reprise", "pss_tableau_ko", page=True))
pss_accelere = mo(median("reprise_acceleree", "pss_tableau_ko", page=True))
ligne("floor_pss_first_paint_median", pss_plancher, "MB")
ligne("pss_first_paint_median", pss_app, "MB")
ligne("pss_first_paint_ratio_to_floor", pss_app / pss_plancher, "")
ligne("pss_dashboard_median", pss_tableau, "MB")
ligne("pss_dashboard_ratio_to_floor", pss_tableau / pss_plancher, "")
ligne("pss_dashboard_accelerated_median", pss_accelere, "MB")
if "navigateur" in runs:  # Chromium's application window, from mirelo --navigateur
    navigateur = median("navigateur", "premier_affichage_ms")
    ligne("browser_mode_cold_start_first_paint_median", navigateur, "ms")
    ligne("browser_mode_cold_start_ratio_to_window", navigateur / app, "")
    ligne("browser_mode_restart_first_paint_median", median("navigateur_reprise", "premier_affichage_ms"), "ms")
PY
