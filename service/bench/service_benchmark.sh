#!/usr/bin/env bash
# Load on loopback with wrk (64 connections, 10 s per path): requests per second and p99 latency
# of nox-service beside a minimal fastify peer answering the same pre-serialised bytes, then the
# service's resident memory after the run. Both get the same wrk (two threads, same headers) and
# serve the same bodies; the service also writes its access log, the peer logs nothing. wrk
# shares the machine's cores with the server under test, so the load average is printed beside
# the figures: other work on the machine lowers both sides, the single-threaded peer the most.
set -euo pipefail
service_binary="$1"
peer_dir="$2"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

wait_for_file() {
    for _ in $(seq 1200); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    echo "timed out waiting for $1" >&2
    exit 1
}

# One event loop each: the peer is one Node thread, and wrk needs a core of its own; a second
# service thread would only fight wrk for it and lengthen the tail.
service_threads=1
"$service_binary" serve --listen 127.0.0.1:0 --data "$work/world.db" --url-file "$work/url" \
    --threads "$service_threads" --access-log "$work/access.log" 2>"$work/service.err" &
service_pid=$!
pids+=("$service_pid")
wait_for_file "$work/url"
service_url="$(cat "$work/url")"

node "$peer_dir/server.mjs" "$service_url" >"$work/peer-url" &
peer_pid=$!
pids+=("$peer_pid")
wait_for_file "$work/peer-url"
peer_url="$(cat "$work/peer-url")"

# "successful requests per second" "p99 in ms" "failed requests" for one run: wrk counts error
# answers and broken connections as requests, so they are taken out and shown.
measure() {
    wrk -t2 -c64 -d10s --latency -H 'Accept-Encoding: gzip' "$1" | awk '
        /Requests\/sec/ { rps = $2 }
        / requests in / { total = $1 }
        /Non-2xx or 3xx responses/ { failed += $NF }
        /Socket errors/ { gsub(/,/, ""); failed += $4 + $6 + $8 + $10 }
        /^ +99%/ { v = $2; unit = v; gsub(/[0-9.]/, "", unit); sub(/[a-z]+$/, "", v);
                   ms = unit == "us" ? v / 1000 : unit == "s" ? v * 1000 : v }
        END { if (total > 0) rps = rps * (total - failed) / total
              printf "%.0f %.2f %d\n", rps, ms, failed }'
}

rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; service with $service_threads I/O thread, peer on one Node thread"
printf '%-44s %12s %9s %12s %9s %8s %8s %8s\n' "path (gzip accepted)" "service r/s" "p99 ms" "fastify r/s" "p99 ms" "ratio" "p99 ok" "failed"
for path in "/ready" "/v1/knowledge/quests/graph?lang=en&mode=regular" "/v1/knowledge/items/prices?lang=en&mode=regular"; do
    read -r ours ours_p99 ours_failed < <(measure "$service_url$path")
    read -r theirs theirs_p99 theirs_failed < <(measure "$peer_url$path")
    awk -v p="$path" -v a="$ours" -v ap="$ours_p99" -v b="$theirs" -v bp="$theirs_p99" \
        -v f="$ours_failed/$theirs_failed" 'BEGIN {
        printf "%-44s %12d %9.2f %12d %9.2f %7.2fx %8s %8s\n", p, a, ap, b, bp, (b > 0 ? a / b : 0), (ap <= bp ? "yes" : "no"), f }'
done
size="$(curl -s -H 'Accept-Encoding: gzip' "$service_url/v1/knowledge/quests/graph?lang=en&mode=regular" | wc -c)"
echo "quest graph: $size bytes gzipped"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "resident after the run: service $(rss_mb "$service_pid") MB (target under 60 MB), fastify peer $(rss_mb "$peer_pid") MB"
