#!/usr/bin/env bash
# A render farm as its user sees it, on this one machine: the whole demo exported at once, then
# cut into N chunks (--chunk I/N), each rendered alone, one after another (each stands for one
# machine of an N-machine farm), then the join. The farm's wall time is its slowest chunk plus
# the join; its scale is the whole export's time over that; the spread is its slowest chunk over
# the median one. Every export: --seed 7, the default 4x anti-aliasing, the whole demo. The same
# figures from CPU time (user + system) follow: on a machine others share they move less than
# wall times do. Runs unattended (the default set takes about 1.5 hours on an idle 2-core
# machine) and prints a table at the end, and what the N = 16 chunks would take queued on 4
# machines. Needs no display.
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

load() { cut -d' ' -f1-3 /proc/loadavg; }
timed() {   # NAME COMMAND...: runs the command, its output to log.txt; its wall time in $NAME, CPU time in ${NAME}_cpu
  /usr/bin/time -f '%e %U %S' -o time.txt "${@:2}" >log.txt 2>&1 || { tail -n 3 log.txt >&2; echo "failed: ${*:2}" >&2; exit 1; }
  printf -v "$1" '%s' "$(awk '{printf "%.1f", $1}' time.txt)"
  printf -v "$1_cpu" '%s' "$(awk '{printf "%.1f", $2 + $3}' time.txt)"
}
# Slowest and median of the numbers given.
slowest_median() { printf '%s\n' "$@" | sort -g | awk '{t[NR] = $1} END {print t[NR], (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2)}'; }
# MACHINES TIMES...: when the last of the chunks ends, handed out in order to whichever of the
# machines is free first, as a queue (parallel -jMACHINES, a job array) hands them out.
queued() {
  printf '%s\n' "${@:2}" | awk -v m="$1" '{ k = 1; for (i = 2; i <= m; i++) if (free[i] < free[k]) k = i; free[k] += $1 }
    END { e = 0; for (i = 1; i <= m; i++) if (free[i] > e) e = free[i]; print e }'
}
# SIZE N WHOLE SLOWEST MEDIAN JOIN: one row of the table.
row() {
  awk -v w="$1" -v n="$2" -v whole="$3" -v s="$4" -v m="$5" -v j="$6" 'BEGIN {
    farm = s + j
    printf "%-10s %3d %8.1f %8.1f %8.1f %6.1f %8.1f %6.2fx %5.2f %6.2f", w, n, whole, s, m, j, farm, whole / farm, whole / farm / n, s / m }'
}

table=() cputable=() queue=()
for width in "${WIDTHS[@]}"; do
  SWITCHES=(-w "$width" --seed 7)
  echo "== -w $width, load $(load)"
  timed whole "$VELMO" --writevideo whole.mp4 "${SWITCHES[@]}"
  size=$("$VELMO" --chunk-plan 1 "${SWITCHES[@]}" | awk '/ chunks of frames / {sub(":", "", $NF); print $NF}')
  echo "whole export: $whole s, CPU $whole_cpu s"
  rm -f whole.mp4
  for n in "${COUNTS[@]}"; do
    "$VELMO" --chunk-plan "$n" "${SWITCHES[@]}" >plan.txt
    times=() cpus=()
    for i in $(seq 0 $((n - 1))); do
      timed t "$VELMO" --writevideo farm.mp4 "${SWITCHES[@]}" --chunk "$i/$n"
      times+=("$t") cpus+=("$t_cpu")
      echo "chunk $i/$n: $t s, CPU $t_cpu s ($(awk -v c="$i/$n:" '$2 == c {print $4 ", planned " $(NF - 4) " %"}' plan.txt))"
    done
    timed join "$VELMO" --writevideo farm.mp4 "${SWITCHES[@]}" --join "$n"
    rm -f farm.mp4
    wall=$(row "$size" "$n" "$whole" $(slowest_median "${times[@]}") "$join")
    cpu=$(row "$size" "$n" "$whole_cpu" $(slowest_median "${cpus[@]}") "$join_cpu")
    echo "$wall   (load $(load))"
    if [ "$n" -gt 4 ]; then
      q=$(queued 4 "${times[@]}")
      queue+=("$(awk -v w="$size" -v n="$n" -v q="$q" -v j="$join" -v whole="$whole" 'BEGIN {
        printf "%-10s %3d chunks on 4 machines: %.1f s + join %.1f s = %.1f s, %.2fx", w, n, q, j, q + j, whole / (q + j) }')")
    fi
    table+=("$wall") cputable+=("$cpu")
  done
done

header() { printf '%-10s %3s %8s %8s %8s %6s %8s %7s %5s %6s\n' size N "whole s" "slowest" "median" "join" "farm s" scale "/N" spread; }
echo
echo "Wall time:"
header
printf '%s\n' "${table[@]}"
echo "CPU time:"
header
printf '%s\n' "${cputable[@]}"
echo "A queue, from the wall times above:"
printf '%s\n' "${queue[@]}"
