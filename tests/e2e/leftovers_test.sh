# Runs killed outright (SIGKILL: Slurm after its grace period, the out-of-memory killer) leave
# their partial files, a killed .mp4 join also its data file. The next run to the same name
# removes them, and never the files of a run that is still alive.
source "$(dirname "$0")/common.sh"
run=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
SWITCHES=(-w 160 --to 4 --seed 7)
PIECE=v.mkv.piece-1-of-2

count() { compgen -G "$1" | wc -l; }
# Waits, without sleeping, while process $2 runs, until $3 files match $1: a short run
# must be caught while it writes.
wait_for_count() {
  while [ "$(count "$1")" -lt "$3" ]; do kill -0 "$2" 2>/dev/null || return 1; done
}

# A live run to the name, held stopped so that it cannot finish meanwhile.
"$VELMO" --writevideo v.mkv "${SWITCHES[@]}" --chunk 1/2 >live.txt 2>&1 &
live=$!; pids+=("$live")
wait_for_count "$PIECE.partial-*" "$live" 1 || fail "the live run never wrote: $(cat live.txt)"
kill -STOP "$live"
livefile=$(compgen -G "$PIECE.partial-*")
# A run to the same name killed while it writes.
"$VELMO" --writevideo v.mkv "${SWITCHES[@]}" --chunk 1/2 >killed.txt 2>&1 &
killed=$!; pids+=("$killed")
wait_for_count "$PIECE.partial-*" "$killed" 2 || fail "the run to be killed never wrote: $(cat killed.txt)"
kill -KILL "$killed"
wait "$killed"
[ "$(count "$PIECE.partial-*")" -eq 2 ] || fail "the killed run left no file: $(ls)"

"$VELMO" --writevideo v.mkv "${SWITCHES[@]}" --chunk 1/2 >again.txt 2>&1 || fail "the run after the kill failed: $(cat again.txt)"
[ "$(compgen -G "$PIECE.partial-*")" = "$livefile" ] || fail "not only the live run's file is left: $(ls)"
kill -CONT "$live"
wait "$live" || fail "the live run failed once its file was left alone: $(cat live.txt)"
[ -f "$PIECE" ] && no_partial "$PIECE" || fail "after the live run: $(ls)"

# An .mp4 join killed while it writes leaves its partial file and the data beside it.
for i in 0 1; do "$VELMO" --writevideo a.mp4 "${SWITCHES[@]}" --chunk $i/2 >/dev/null 2>&1 || fail "chunk $i failed"; done
"$VELMO" --writevideo a.mp4 --join 2 >join.txt 2>&1 &
join=$!; pids+=("$join")
wait_for_count "a.mp4.partial-*-data*" "$join" 1 || fail "the join never wrote its data file: $(cat join.txt)"
kill -KILL "$join"
wait "$join"
[ "$(count "a.mp4.partial-*")" -eq 2 ] || fail "the killed join did not leave its two files: $(ls)"
"$VELMO" --writevideo a.mp4 --join 2 >join.txt 2>&1 || fail "the join after the kill failed: $(cat join.txt)"
[ -f a.mp4 ] && no_partial a.mp4 || fail "after the second join: $(ls)"
echo "leftovers ok"
