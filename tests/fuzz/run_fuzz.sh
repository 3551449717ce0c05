#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds (default 60) on a
# working copy of its seed corpus, all targets at once, and prints each
# run's figures. Usage: run_fuzz.sh <native build>/fuzz [seconds]
set -euo pipefail

BIN="${1:?usage: run_fuzz.sh <fuzz binary folder> [seconds]}"
SECONDS_EACH="${2:-60}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$BIN/runs"
mkdir -p "$OUT"

declare -A pids
for seeds in "$HERE"/corpus/*/; do
    target="$(basename "$seeds")"
    mkdir -p "$OUT/$target-corpus" "$OUT/$target-findings"
    # New inputs go into the first folder; the seeds are only read.
    "$BIN/$target" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
        -artifact_prefix="$OUT/$target-findings/" "$OUT/$target-corpus" "$seeds" \
        >"$OUT/$target.log" 2>&1 &
    pids[$target]=$!
done

status=0
for target in $(printf '%s\n' "${!pids[@]}" | sort); do
    result=ok
    wait "${pids[$target]}" || { result=FAILED; status=1; }
    echo "== $target (${SECONDS_EACH} s): $result"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' \
        "$OUT/$target.log" | sed 's/^/   /' || true
    echo "   findings: $(find "$OUT/$target-findings" -type f | wc -l) (in $OUT/$target-findings)"
done
exit $status
