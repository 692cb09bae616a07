#!/usr/bin/env bash
# One PIN check: in Chromium through the test host, an unlock of the lock screen and a bare
# PBKDF2-HMAC-SHA-256 derivation of 600,000 iterations (bench/pin.mjs); in the real window
# (WebKitGTK) under Xvfb, the same derivation through the page's Web Crypto, run by the
# desktop smoke executable. Medians of 5.
# Prints only: pin_unlock_chromium_median, pin_pbkdf2_600k_chromium_median,
# pin_pbkdf2_600k_webkit_median (all in ms). MIRELO_BUILD=build-x measures another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MIRELO_BUILD:-build}
for binaire in "$build/mirelo-hote-test" "$build/bureau/mirelo-essai-bureau"; do
  [ -x "$binaire" ] || { echo "pin: $binaire introuvable (scripts/build release)" >&2; exit 1; }
done
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
node bench/pin.mjs

profil=$(mktemp -d "$TMPDIR/pin.XXXXXX")
trap 'rm -rf "$profil"' EXIT
rapport=$(HOME="$profil" XDG_DATA_HOME="$profil/donnees" USERPROFILE="$profil/utilisateur" LOCALAPPDATA="$profil/local" \
  timeout 120 xvfb-run -a -s "-screen 0 1280x900x24" "$build/bureau/mirelo-essai-bureau" --mesure-pin) ||
  { echo "pin: mesure dans la fenêtre interrompue" >&2; exit 1; }
printf '%s' "$rapport" | tail -n 1 | python3 -c '
import json, statistics, sys
page = json.load(sys.stdin)["page"]
if "exception" in page:
    sys.exit("pin: exception dans la page : " + page["exception"])
mesures = page["pbkdf2_600000_ms"]
print("pbkdf2 600000 runs in the window (ms): " + " ".join(f"{m:.0f}" for m in mesures), file=sys.stderr)
print(f"pin_pbkdf2_600k_webkit_median: {statistics.median(mesures):.0f} ms")
'
