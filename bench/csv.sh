#!/usr/bin/env bash
# CSV import figures in Chromium through the test host, on the budget module: 1,000 lines into
# an empty module (total time, first progress shown, progress steps), and the same with 2,000
# tombstones stored. Prints only: csv_import_1000 (ms), csv_import_1000_first_progress (ms),
# csv_import_1000_progress_steps (steps), csv_import_1000_tombstones_2000 (ms).
# MIRELO_BUILD=build-x measures another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
hote="${MIRELO_BUILD:-build}/mirelo-hote-test"
[ -x "$hote" ] || { echo "csv: $hote introuvable (scripts/build release)" >&2; exit 1; }
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
exec node bench/csv.mjs
