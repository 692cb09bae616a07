#!/usr/bin/env bash
# Document figures: sizes of the PDF worker and of the page's fallback engine chunk of dist/ (each
# holds the engine and its fonts; raw and Brotli), the release
# binary that embeds them, then a 500-record landscape listing exported as PDF in Chromium through
# the test host (first after page load, engine included; repeated; longest main-thread task).
# MIRELO_BUILD=build-x measures another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
dossier=${MIRELO_BUILD:-build}
hote="$dossier/mirelo-hote-test"
[ -x "$hote" ] || { echo "documents: $hote introuvable (scripts/build release)" >&2; exit 1; }
taille() { stat -c %s "$1"; }
for motif in pdf.worker moteurPdf; do
  fichier=$(ls dist/assets/"$motif"*.js | head -n 1)
  echo "chunk_${motif}_raw: $(taille "$fichier") bytes"
  echo "chunk_${motif}_brotli: $(brotli -c -q 11 "$fichier" | wc -c) bytes"
done
if [ -f "$dossier/mirelo" ]; then
  awk -v o="$(taille "$dossier/mirelo")" 'BEGIN { printf "release_binary_size: %.2f MB\n", o / 1000000 }'
fi
export TMPDIR="$PWD/.tmp"
mkdir -p "$TMPDIR"
exec node bench/documents.mjs
