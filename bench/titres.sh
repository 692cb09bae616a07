#!/usr/bin/env bash
# Training title figures: a certificate PDF from "Télécharger" to the file written, in Chromium
# through the test host (first of the session, engine load included; then repeated).
# MIRELO_BUILD=build-x measures another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
hote="${MIRELO_BUILD:-build}/mirelo-hote-test"
[ -x "$hote" ] || { echo "titres: $hote introuvable (scripts/build release)" >&2; exit 1; }
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
exec node bench/titres.mjs
