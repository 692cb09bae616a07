#!/usr/bin/env bash
# Data core figures in Chromium: sequential record writes beside the engine's ceiling, verification of a 10,000-entry
# journal, example generation on an empty database. The test page is rebuilt first (a few
# seconds) into its own folder, .tmp/e2e-donnees-dist, so the figures match the code.
set -euo pipefail
cd "$(dirname "$0")/.."
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
npx vite build -c vite.e2e.config.ts --logLevel warn >&2
node bench/stockage.mjs
