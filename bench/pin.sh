#!/usr/bin/env bash
# One PIN check: in Chromium through the test host, an unlock of the lock screen and a bare
# PBKDF2-HMAC-SHA-256 derivation of 600,000 iterations (bench/pin.mjs); in the real window
# (WebKitGTK) under Xvfb, run by the desktop smoke executable: unlocks from the press on
# "Déverrouiller l'application" to the dashboard painted, the PIN derived by the host (as
# the window does) or by the page's Web Crypto (as before), interleaved, and the bare
# derivation both ways. Medians of 5; ratios within the same run.
# Prints only: pin_unlock_chromium_median, pin_pbkdf2_600k_chromium_median (ms);
# pin_unlock_webkit_median, pin_unlock_webkit_webcrypto_median (ms) and their ratio;
# pin_unlock_webkit_after_derivation_median (ms, both ways: what the unlock costs besides the key);
# pin_pbkdf2_600k_webkit_host_median, pin_pbkdf2_600k_webkit_median (ms) and their ratio.
# MIRELO_BUILD=build-x measures another build folder.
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
def ligne(cle, texte):
    print(texte + " (ms): " + " ".join(f"{m:.0f}" for m in page[cle]), file=sys.stderr)
    return statistics.median(page[cle])
hote = ligne("deverrouillage_hote_ms", "unlock runs in the window, PIN derived by the host")
web = ligne("deverrouillage_page_ms", "unlock runs in the window, PIN derived by the page")
apres = ligne("apres_derivation_ms", "unlock runs in the window, from the derived key to the dashboard painted")
pbkdf2_hote = ligne("pbkdf2_600000_hote_ms", "pbkdf2 600000 runs in the window through the host")
pbkdf2_web = ligne("pbkdf2_600000_ms", "pbkdf2 600000 runs in the window through Web Crypto")
print(f"pin_unlock_webkit_median: {hote:.0f} ms")
print(f"pin_unlock_webkit_webcrypto_median: {web:.0f} ms")
print(f"pin_unlock_webkit_ratio_to_webcrypto: {hote / web:.2f} x")
print(f"pin_unlock_webkit_after_derivation_median: {apres:.0f} ms")
print(f"pin_pbkdf2_600k_webkit_host_median: {pbkdf2_hote:.0f} ms")
print(f"pin_pbkdf2_600k_webkit_median: {pbkdf2_web:.0f} ms")
print(f"pin_pbkdf2_600k_webkit_ratio_host_to_webcrypto: {pbkdf2_hote / pbkdf2_web:.2f} x")
'
