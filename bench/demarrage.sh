#!/usr/bin/env bash
# Cold start of the desktop window: process start to the page's first paint
# (first animation frame after DOMContentLoaded, timed by the smoke executable),
# median of 5 runs, each on a fresh profile (empty web storage and cache). One
# Xvfb serves all runs: starting the virtual screen is not part of the figure.
# Prints only: cold_start_first_paint_median: <ms> ms
# MIRELO_BUILD=build-x measures another build folder.
# bench/demarrage.sh NAME COMMAND... measures another program that prints the same
# report (the installed program with its probe: bench/paquet.sh) as "NAME: <ms> ms".
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  nom=$1
  shift
  commande=("$@")
else
  essai="${MIRELO_BUILD:-build}/bureau/mirelo-essai-bureau"
  [ -x "$essai" ] || { echo "demarrage: $essai introuvable (scripts/build release)" >&2; exit 1; }
  nom=cold_start_first_paint_median
  commande=("$essai")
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

mesures=()
for n in 1 2 3 4 5; do
  profil="$travail/profil-$n"
  mkdir -p "$profil"
  rapport=$(HOME="$profil" XDG_DATA_HOME="$profil/donnees" USERPROFILE="$profil/utilisateur" \
    LOCALAPPDATA="$profil/local" timeout 60 "${commande[@]}") || { echo "demarrage: exécution $n échouée" >&2; exit 1; }
  mesures+=("$(printf '%s' "$rapport" | tail -n 1 | python3 -c 'import json, sys; print(json.load(sys.stdin)["premier_affichage_ms"])')")
done
printf '%s\n' "${mesures[@]}" | sort -g | sed -n 3p |
  awk -v nom="$nom" '{ printf "%s: %.0f ms\n", nom, $1 }'
