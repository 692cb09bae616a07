#!/usr/bin/env bash
# Module screen figures in Chromium through the test host, on the budget module:
# opening and searching a list of 10,000 records, exporting 10,000 CSV lines.
# Prints only: module_open_10000, module_search_keystroke_10000, csv_export_10000 (all in ms). MIRELO_BUILD=build-x measures another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
hote="${MIRELO_BUILD:-build}/mirelo-hote-test"
[ -x "$hote" ] || { echo "modules: $hote introuvable (scripts/build release)" >&2; exit 1; }
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
exec node bench/modules.mjs
