#!/usr/bin/env bash
# UI boot in Chromium through the test host (reloads of an unlocked page; the very first start
# to the first set-up form), and the size of the UI's main script.
# Prints only: ui_boot_to_dashboard_median: <ms> ms, ui_boot_first_start: <ms> ms, ui_main_chunk_size: <bytes> bytes,
# ui_main_chunk_brotli: <bytes> bytes.
# MIRELO_BUILD=build-x measures another build folder; MIRELO_DIST another built UI.
set -euo pipefail
cd "$(dirname "$0")/.."
hote="${MIRELO_BUILD:-build}/mirelo-hote-test"
[ -x "$hote" ] || { echo "demarrage-ui: $hote introuvable (scripts/build release)" >&2; exit 1; }
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
exec node bench/demarrage-ui.mjs
