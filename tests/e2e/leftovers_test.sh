# Runs killed outright (SIGKILL: Slurm after its grace period, the out-of-memory killer) leave
# their partial files, a killed .mp4 join also its data file. The next run to the same name
# removes them, and never the files of a run that is still alive. Nor does it remove a complete
# video kept under its partial name, a file of that name that is not Velmo's, a killed run's
# file renamed, copied or restored from a backup, or another machine's partial file, which it
# names with the command that removes it.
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
# A video that cannot take its name (a folder took it meanwhile) is kept; the next run to the
# name, cut once it writes, and one that ends, leave it, and a user's file of a partial's name.
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.velmo.partial", b"x")' live.txt 2>/dev/null ||
  { echo "skipped the rest: this file system keeps no extended attributes, so nothing is swept"; echo "leftovers ok"; exit 0; }
touch -d '1 hour ago' k.mkv.partial-edit.mkv
"$VELMO" --writevideo k.mkv "${SWITCHES[@]}" >first.txt 2>&1 &
pid=$!; pids+=("$pid")
wait_for_count "k.mkv.partial-*-*" "$pid" 1 || fail "the first run never wrote: $(cat first.txt)"
kill -STOP "$pid"
mkdir -p k.mkv/busy
kill -CONT "$pid"
wait "$pid"; status=$?
kept=$(sed -n 's/.*the complete video is kept as \(k.mkv.partial-[^,]*\), but it cannot take the name k.mkv .*/\1/p' first.txt)
[ $status -eq 1 ] && [ -n "$kept" ] && [ -f "$kept" ] || fail "the run whose name was taken (status $status): $(cat first.txt)"
rm -r k.mkv
"$VELMO" --writevideo k.mkv "${SWITCHES[@]}" >second.txt 2>&1 &
pid=$!; pids+=("$pid")
until compgen -G "k.mkv.partial-*-*" | grep -qvxF "$kept"; do
  kill -0 "$pid" 2>/dev/null || fail "the second run never wrote: $(cat second.txt)"
done
kill -INT "$pid"
wait "$pid"; status=$?
[ $status -eq 130 ] || fail "the cut run exited with $status: $(cat second.txt)"
[ -f "$kept" ] || fail "the run after it removed the kept video $kept"
"$VELMO" --writevideo k.mkv "${SWITCHES[@]}" >third.txt 2>&1 || fail "the third run failed: $(cat third.txt)"
[ -f "$kept" ] && [ -f k.mkv.partial-edit.mkv ] || fail "a later run removed the kept video or the user's file: $(ls)"
[ "$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$kept")" = 100 ] ||
  fail "the kept video $kept is not whole"

# Another machine's partial file, live or not, is left and named with the command that removes it.
echo frames >k.mkv.partial-node7-abcdef
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.velmo.partial", sys.argv[2].encode())' k.mkv.partial-node7-abcdef \
  $'node7 0123456789abcdef\nk.mkv.partial-node7-abcdef\ninode 1'
# A copy of it under another name is not that machine's run's file, and is not named.
cp -a k.mkv.partial-node7-abcdef k.mkv.partial-node7-copy00
"$VELMO" --writevideo k.mkv "${SWITCHES[@]}" >fourth.txt 2>err.txt || fail "the fourth run failed: $(cat err.txt)"
[ -f k.mkv.partial-node7-abcdef ] || fail "another machine's partial file was removed"
command=$(sed -n "s/^Note: another machine's partial files of k.mkv are left alone.*remove them with: //p" err.txt)
[ "$command" = "rm -f -- 'k.mkv.partial-node7-abcdef'" ] || fail "the note on another machine's file: $(cat err.txt)"
eval "$command"
[ ! -e k.mkv.partial-node7-abcdef ] && [ -f "$kept" ] && [ -f k.mkv.partial-edit.mkv ] || fail "the named command removed $(ls)"

# What a user keeps of a killed run's files is never swept, whatever it carries: its partial file
# renamed to keep it (mv), a copy of that under a run's own name (cp -a), files restored from a
# backup where the run's were (tar --xattrs). The killed run's own files at their own names go.
# KILLED: an export to u.mp4 killed once it holds its partial file and data file, their names.
killed_run() {
  "$VELMO" --writevideo u.mp4 "${SWITCHES[@]}" >killed.txt 2>&1 &
  local pid=$!; pids+=("$pid")
  until [ "$(ls -l "/proc/$pid/fd" 2>/dev/null | grep -c '/u\.mp4\.partial-')" -ge 2 ]; do
    kill -0 "$pid" 2>/dev/null || fail "the export to u.mp4 to be killed never wrote: $(cat killed.txt)"
  done
  mapfile -t KILLED < <(ls -l "/proc/$pid/fd" 2>/dev/null | grep -o 'u\.mp4\.partial-.*' | sort -u)
  kill -KILL "$pid"
  wait "$pid"
}
killed_run
first=("${KILLED[@]}") copied=${KILLED[0]%-*}-copy00
cp -a "${first[0]}" "$copied"
mv "${first[0]}" u.mp4.partial-keep-this.mp4
killed_run
[ ! -e "${first[1]}" ] || fail "the next run left the killed run's data file ${first[1]}"
tar --xattrs -cf backup.tar "${KILLED[@]}" && rm "${KILLED[@]}" && tar --xattrs -xf backup.tar || fail "tar failed"
kept=(u.mp4.partial-keep-this.mp4 "$copied" "${KILLED[@]}")
python3 -c 'import os, sys; [os.getxattr(f, "user.velmo.partial") for f in sys.argv[1:]]' "${kept[@]}" ||
  fail "the user's files are not all there with the mark"
"$VELMO" --writevideo u.mp4 "${SWITCHES[@]}" >u.txt 2>&1 || fail "the export to u.mp4 failed: $(cat u.txt)"
for file in "${kept[@]}"; do [ -f "$file" ] || fail "the export to u.mp4 removed the user's $file"; done
echo "leftovers ok"
