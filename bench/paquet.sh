#!/usr/bin/env bash
# The Debian package's figures: size of the .deb and of its installed files, and the
# cold start of its program to first paint, measured as bench/demarrage.sh measures
# the window. The program is taken out of the .deb (the very file apt installs), so
# the benchmark needs neither root nor an installation; the probe times the paint.
# Prints: deb_size, installed_size (KiB), installed_cold_start_first_paint_median (ms)
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(scripts/paquet mirelo-sonde-paquet)

mkdir -p .tmp
contenu=$(mktemp -d "$PWD/.tmp/bench-paquet.XXXXXX")
trap 'rm -rf "$contenu"' EXIT
dpkg-deb -x "$deb" "$contenu"

echo "deb_size: $(($(stat -c %s "$deb") / 1024)) KiB"
echo "installed_size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
bench/demarrage.sh installed_cold_start_first_paint_median \
  env LD_PRELOAD="$PWD/build/bureau/libmirelo-sonde-paquet.so" "$contenu/usr/bin/mirelo-cap-solveo"
