#!/usr/bin/env bash
# Team-over-LAN figures in Chromium through the test host and its real LAN server (10,000 records):
# save_to_owner_median/worst, relay_cycle_unchanged/one_change, poll_bytes_* and the owner's CPU
# over one minute with 5 collaborator pages, in a network namespace of its own (root only).
# MIRELO_BUILD=build-x measures another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
hote="${MIRELO_BUILD:-build}/mirelo-hote-test"
[ -x "$hote" ] || { echo "equipe: $hote introuvable (scripts/build release)" >&2; exit 1; }
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
exec node bench/equipe.mjs "$@"
