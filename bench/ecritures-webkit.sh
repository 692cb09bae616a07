#!/usr/bin/env bash
# Sequential record writes in WebKitGTK (the window's engine) beside the engine's ceiling: one put
# per transaction, strict durability, same store and record size; runs alternate (see
# e2e/donnees/mesures.ts). The data core's test page runs under Xvfb in a persistent profile, as
# the window keeps its data, through bench/page_webkit.py.
# Prints only: record_write_webkit, record_write_ceiling_webkit (writes/s), record_write_ratio_webkit;
# record_write_with_journal_floor_webkit and its ratio: the record and a journal entry written with
# nothing read, the least a record write can cost.
set -euo pipefail
cd "$(dirname "$0")/.."
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
npx vite build -c vite.e2e.config.ts --logLevel warn >&2
profil=$(mktemp -d "$TMPDIR/ecritures-webkit.XXXXXX")
trap 'rm -rf "$profil"' EXIT
mesure='(async () => {
  while (window.__donnees__ === undefined) await new Promise((fini) => setTimeout(fini, 20));
  return window.__donnees__.mesures.mesurerEcritures(500, 5);
})()'
timeout 600 xvfb-run -a -s "-screen 0 1280x900x24" bench/page_webkit.py .tmp/e2e-donnees-dist "$profil" "$mesure" |
  python3 -c '
import json, statistics, sys
r = json.load(sys.stdin)
fiches, plafond = r["fiches"], r["plafond"]
print("record writes in WebKitGTK (records/s): " + " ".join(f"{v:.0f}" for v in fiches), file=sys.stderr)
print("ceiling in WebKitGTK (writes/s): " + " ".join(f"{v:.0f}" for v in plafond), file=sys.stderr)
print(f"record_write_webkit: {statistics.median(fiches):.0f} records/s")
print(f"record_write_ceiling_webkit: {statistics.median(plafond):.0f} writes/s")
print(f"record_write_ratio_webkit: {statistics.median(f / p for f, p in zip(fiches, plafond)):.2f} x ceiling")
plancher = r["ficheEtJournal"]
print(f"record_write_with_journal_floor_webkit: {statistics.median(plancher):.0f} writes/s")
print(f"record_write_with_journal_floor_ratio_webkit: {statistics.median(f / p for f, p in zip(plancher, plafond)):.2f} x ceiling")
'
