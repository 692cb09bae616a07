#!/usr/bin/env bash
# LAN server figures over loopback, from the release build in build/ (MIRELO_BUILD
# names another): wrk with one request per connection on GET /api/wifi/info and on
# the main script at 1, 8 and 64 connections, the same script served by nginx in turns; then, from the
# bench executable, snapshot push and read of 10,000 records, a fresh request
# among 200 idle connections and 20 clients sending upserts (each accepted one
# must be in the next pull), then a team on 10,000 records (10 gzip pollers and an
# upsert every 0.3 s): the owner's status command p50/p99 and the upsert rate with
# and without the pollers, and how a collaborator fares under connection floods.
# Prints "name: value unit" lines.
set -euo pipefail
cd "$(dirname "$0")/.."
dossier=${MIRELO_BUILD:-build}
if [ ! -f "$dossier/CMakeCache.txt" ]; then
  echo "lan.sh: no configured build in $dossier (run scripts/build release)" >&2
  exit 1
fi
cmake --build "$dossier" --target mirelo_bench_lan -j2 >&2
banc="$dossier/host/bench/mirelo_bench_lan"
dist=$(sed -n 's/^MIRELO_DIST:PATH=//p' "$dossier/CMakeCache.txt")
script=$(grep -o 'assets/index-[A-Za-z0-9_-]*\.js' "$dist/index.html" | head -n 1)

mkdir -p .tmp
travail=$(mktemp -d "$PWD/.tmp/bench-lan.XXXXXX")
serveur=""
nginx=""
nettoyer() {
  [ -z "$serveur" ] || kill "$serveur" 2>/dev/null || true
  [ -z "$nginx" ] || kill "$nginx" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$travail"
}
trap nettoyer EXIT
export LOCALAPPDATA="$travail/local"  # the server's state file stays in here

cc -shared -fPIC -O2 -o "$travail/sources.so" bench/sources_boucle.c -ldl
"$banc" servir "$travail/port" &
serveur=$!
for _ in $(seq 100); do [ -s "$travail/port" ] && break; sleep 0.05; done
[ -s "$travail/port" ] || { echo "lan.sh: the bench server did not start" >&2; exit 1; }
port=$(cat "$travail/port")

portNginx=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$travail/nginx"
cat > "$travail/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $travail/nginx/nginx.pid;
error_log $travail/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $travail/nginx/corps;
  proxy_temp_path $travail/nginx/proxy;
  fastcgi_temp_path $travail/nginx/fastcgi;
  uwsgi_temp_path $travail/nginx/uwsgi;
  scgi_temp_path $travail/nginx/scgi;
  types { text/javascript js; }
  server {
    listen 127.0.0.1:$portNginx;
    root $dist;
  }
}
CONF
nginx -e "$travail/nginx/error.log" -p "$travail/nginx" -c "$travail/nginx/nginx.conf" &
nginx=$!
for _ in $(seq 100); do [ -s "$travail/nginx/nginx.pid" ] && break; sleep 0.05; done  # written once it listens
[ -s "$travail/nginx/nginx.pid" ] || { echo "lan.sh: nginx did not start" >&2; exit 1; }

# wrk's requests/s and latency percentiles (converted to ms) as figure lines.
mesurer() {
  local nom=$1 url=$2 connexions=${3:-8} duree=${4:-5s}
  LD_PRELOAD="$travail/sources.so" wrk -t1 -c"$connexions" -d"$duree" --latency -H "Connection: close" "$url" | python3 -c '
import re, sys
nom, texte = sys.argv[1], sys.stdin.read()
unites = {"us": 0.001, "ms": 1.0, "s": 1000.0}
debit = float(re.search(r"Requests/sec:\s+([\d.]+)", texte).group(1))
print(f"{nom}_requests: {debit:.0f} req/s")
for p in ("50", "90", "99"):
    valeur, unite = re.search(p + r"%\s+([\d.]+)(us|ms|s)\b", texte).groups()
    print(f"{nom}_latency_p{p}: {float(valeur) * unites[unite]:.2f} ms")
for motif, quoi in ((r"Non-2xx or 3xx responses: (\d+)", "non_2xx"), (r"Socket errors: (.*)", "socket_errors")):
    trouve = re.search(motif, texte)
    if trouve:
        print(f"{nom}_{quoi}: {trouve.group(1)}")
' "$nom"
}

mesurer lan_info "http://127.0.0.1:$port/api/wifi/info"
# The main script from both servers at 1, 8 and 64 connections, in turns so that both see
# the same load from the rest of the machine; the median of three turns, and the median of
# the three ratios. wrk's connections leave from eight loopback addresses in turn
# (bench/sources_boucle.c): from one, the server would keep 16 of 64 (its limit per peer address).
for connexions in 1 8 64; do
  for tour in 1 2 3; do
    mesurer lan "http://127.0.0.1:$port/$script" "$connexions" 3s >"$travail/lan-$connexions-$tour"
    mesurer nginx "http://127.0.0.1:$portNginx/$script" "$connexions" 3s >"$travail/nginx-$connexions-$tour"
  done
  python3 - "$travail" "$connexions" <<'PY'
import re, statistics, sys
travail, c = sys.argv[1], sys.argv[2]
def valeurs(qui, cle):
    return [float(re.search(cle + r": ([\d.]+)", open(f"{travail}/{qui}-{c}-{t}").read()).group(1)) for t in (1, 2, 3)]
lan, ngx = valeurs("lan", "lan_requests"), valeurs("nginx", "nginx_requests")
print(f"lan_main_script_c{c}_requests: {statistics.median(lan):.0f} req/s")
print(f"nginx_main_script_c{c}_requests: {statistics.median(ngx):.0f} req/s")
print(f"lan_main_script_c{c}_vs_nginx: {statistics.median(l / n for l, n in zip(lan, ngx)):.2f} x")
print(f"lan_main_script_c{c}_latency_p50: {statistics.median(valeurs('lan', 'lan_latency_p50')):.2f} ms")
print(f"nginx_main_script_c{c}_latency_p50: {statistics.median(valeurs('nginx', 'nginx_latency_p50')):.2f} ms")
# Connections the server closed unanswered (past its limits): wrk counts them as read errors.
for t in (1, 2, 3):
    erreurs = re.search(r"lan_socket_errors: (.*)", open(f"{travail}/lan-{c}-{t}").read())
    if erreurs:
        print(f"lan_main_script_c{c}_socket_errors_turn{t}: {erreurs.group(1)}")
PY
done
# Collaborator answers and server memory under connection floods (slow and idle connections).
"$banc" inonder "$port" "$serveur"
kill "$serveur" "$nginx" 2>/dev/null || true
wait 2>/dev/null || true
serveur=""
nginx=""

"$banc" mesurer
