#!/usr/bin/env bash
# Asset serving figures from the release build in build/: lookups per second of
# the main script (Brotli decoding included, median of 5 runs), its size, and the
# size of the window executable when it was built.
set -euo pipefail
cd "$(dirname "$0")/.."
dossier=${MIRELO_BUILD:-build}  # the release build the other scripts use
if [ ! -f "$dossier/CMakeCache.txt" ]; then
  echo "actifs.sh: no configured build in $dossier (run scripts/build release)" >&2
  exit 1
fi
cmake --build "$dossier" --target mirelo_bench_actifs -j2 >&2

mkdir -p .tmp
resultat=$(mktemp .tmp/bench-actifs.XXXXXX.json)
trap 'rm -f "$resultat"' EXIT
"$dossier/host/bench/mirelo_bench_actifs" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$resultat" --benchmark_out_format=json >&2

python3 - "$resultat" <<'PY'
import json, sys
mesures = json.load(open(sys.argv[1]))["benchmarks"]
mediane = next(b for b in mesures if b.get("aggregate_name") == "median")
print(f"asset_lookup_main_script: {mediane['req_par_s']:.0f} req/s")
print(f"asset_main_script_size: {mediane['octets']:.0f} bytes")
PY

if [ -f "$dossier/mirelo" ]; then
  # MB = 10^6 bytes
  awk -v o="$(stat -c %s "$dossier/mirelo")" 'BEGIN { printf "release_binary_size: %.2f MB\n", o / 1000000 }'
fi
