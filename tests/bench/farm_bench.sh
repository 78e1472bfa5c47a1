#!/usr/bin/env bash
# A render farm as its user sees it, on this one machine: the whole demo exported at once, then
# cut into N chunks (--chunk I/N), each rendered alone, one after another (each stands for one
# machine of an N-machine farm), then the join. The farm's wall time is its slowest chunk plus
# the join; its scale is the whole export's time over that; the spread is its slowest chunk over
# the median one. Every export: --seed 7, the default 4x anti-aliasing, the whole demo. Runs
# unattended (the default set takes about 1.5 hours on an idle 2-core machine) and prints a
# table at the end. Needs no display.
#   tests/bench/farm_bench.sh [velmo] [width...]      (default: build/velmo 800 1920; N = 4 and 16)
set -euo pipefail
VELMO=$(readlink -f "${1:-build/velmo}")
shift $(( $# > 0 ? 1 : 0 ))
if [ $# -gt 0 ]; then WIDTHS=("$@"); else WIDTHS=(800 1920); fi
COUNTS=(4 16)
source "$(dirname "$0")/../e2e/common.sh" "$VELMO"
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN{printf "%.1f", b - a}'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
timed() {   # SECONDS-VARIABLE COMMAND...: runs the command, its output to log.txt, stores its wall time
  local start; start=$(now)
  "${@:2}" >log.txt 2>&1 || { tail -n 3 log.txt >&2; echo "failed: ${*:2}" >&2; exit 1; }
  printf -v "$1" '%s' "$(since "$start")"
}

table=()
for width in "${WIDTHS[@]}"; do
  SWITCHES=(-w "$width" --seed 7)
  echo "== -w $width, load $(load)"
  timed whole "$VELMO" --writevideo whole.mp4 "${SWITCHES[@]}"
  size=$("$VELMO" --chunk-plan 1 "${SWITCHES[@]}" | awk '/ chunks of frames / {sub(":", "", $NF); print $NF}')
  echo "whole export: $whole s"
  rm -f whole.mp4
  for n in "${COUNTS[@]}"; do
    "$VELMO" --chunk-plan "$n" "${SWITCHES[@]}" >plan.txt
    times=()
    for i in $(seq 0 $((n - 1))); do
      timed t "$VELMO" --writevideo farm.mp4 "${SWITCHES[@]}" --chunk "$i/$n"
      times+=("$t")
      echo "chunk $i/$n: $t s ($(awk -v c="$i/$n:" '$2 == c {print $4 ", planned " $(NF - 4) " %"}' plan.txt))"
    done
    timed join "$VELMO" --writevideo farm.mp4 "${SWITCHES[@]}" --join "$n"
    rm -f farm.mp4
    read -r slowest median < <(printf '%s\n' "${times[@]}" | sort -g |
      awk '{t[NR] = $1} END {print t[NR], (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2)}')
    row=$(awk -v w="$size" -v n="$n" -v whole="$whole" -v s="$slowest" -v m="$median" -v j="$join" 'BEGIN {
      farm = s + j
      printf "%-10s %3d %8.1f %8.1f %8.1f %6.1f %8.1f %6.2fx %6.2f %6.2f", w, n, whole, s, m, j, farm, whole / farm, whole / farm / n, s / m }')
    echo "$row   (load $(load))"
    table+=("$row")
  done
done

echo
printf '%-10s %3s %8s %8s %8s %6s %8s %7s %6s %6s\n' size N "whole s" "slowest" "median" "join" "farm s" scale "/N" spread
printf '%s\n' "${table[@]}"
