#!/usr/bin/env bash
# Module screen figures in Chromium through the test host, on the budget module:
# opening and searching a list of 10,000 records, exporting 10,000 CSV lines, drawing 200 more
# rows of a 3,000-record list with 200 and with 2,800 rows already drawn.
# Prints only: module_open_10000, module_search_keystroke_first_rows_10000 (key to the rows that fill
# the window painted), module_search_keystroke_10000 (key to the whole step of 200 rows), the slowest
# key of each (…_worst), csv_export_10000, module_show_more_at_200, module_show_more_at_2800,
# global_search_open_50000 (Ctrl+K to the search across modules ready, 10,000 records in each module,
# read and indexed), global_search_reopen_50000 (the same with the index kept),
# global_search_keystroke_50000 and its slowest key (key to the ranked results painted) (all in ms).
# MIRELO_BUILD=build-x measures another build folder; an argument keeps the figures whose name holds it.
set -euo pipefail
cd "$(dirname "$0")/.."
hote="${MIRELO_BUILD:-build}/mirelo-hote-test"
[ -x "$hote" ] || { echo "modules: $hote introuvable (scripts/build release)" >&2; exit 1; }
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
exec node bench/modules.mjs "$@"
