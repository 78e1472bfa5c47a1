# Ctrl-C or SIGTERM during an offscreen export, with no display, at every stage: loading (here
# blocked reading a picture, as on a file system that stopped answering), fast-forward, render,
# the encoders' end, and a join's check and copy. The run ends with 130 or 143 within a second
# or two (each time is printed), the partial files are gone, an existing video of that name is
# untouched, and one line on stderr says so. A later chunk cut in its fast-forward says it was
# cut before its first frame. A file-size limit ends a render with status 1, naming the file and
# the limit, and leaves nothing; a piece that is a FIFO is refused at once.
source "$(dirname "$0")/common.sh"
run=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; exec 3>&-; rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
CUT_LINE='^Rendering [^ ]+ was cut (after [0-9]+ frames|before its first frame); no video was written.$'
STOPPED_LINE='^The render was cut and did not stop in time: stopped now; no video was written.$'

# SIGNAL STAGE [STOPPED]: sends SIGNAL to $pid (held stopped at the stage when STOPPED, and let
# go with it), waits for its end and checks its status, the time it took and its one line on
# stderr (err.txt).
cut() {
  local signal=$1 stage=$2 expected start elapsed status
  expected=$(( 128 + $(kill -l "$signal") ))
  start=$(date +%s%N)
  kill -"$signal" "$pid"
  [ -z "${3:-}" ] || kill -CONT "$pid"
  for _ in $(seq 1 1000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
  kill -0 "$pid" 2>/dev/null && fail "SIG$signal in the $stage: still running 10 s after it"
  wait "$pid"; status=$?; pid=""
  echo "SIG$signal in the $stage: status $status after $elapsed ms"
  [ $status -eq "$expected" ] || { cat err.txt >&2; fail "SIG$signal in the $stage: exited with $status, not $expected"; }
  [ "$elapsed" -lt 2000 ] || fail "SIG$signal in the $stage: it took $elapsed ms to end"
  [ "$(grep -c . err.txt)" -eq 1 ] && grep -Eq "$CUT_LINE|$STOPPED_LINE" err.txt ||
    { cat err.txt >&2; fail "SIG$signal in the $stage: not the one cut line on stderr"; }
}

# Render: a whole export.
for signal in INT TERM; do
  echo "an earlier video" >demo.webm
  env -u DISPLAY "$VELMO" --writevideo demo.webm >out.txt 2>err.txt &
  pid=$!
  # The partial file appears once the demo is loaded and the writer runs.
  wait_for_file 'demo.webm.partial-*' "$pid" 180 || { cat err.txt >&2; fail "SIG$signal: the export never started writing"; }
  cut $signal render
  no_partial demo.webm || fail "SIG$signal: the partial file is left behind"
  [ "$(cat demo.webm)" = "an earlier video" ] || fail "SIG$signal: the existing video was changed"
done

# Fast-forward: a later chunk has rendered none of its frames.
env -u DISPLAY "$VELMO" --writevideo demo.webm -w 160 --chunk 3/4 >out.txt 2>err.txt &
pid=$!
wait_for_file 'demo.webm.piece-3-of-4.partial-*' "$pid" 180 || { cat err.txt >&2; fail "the chunk never started writing"; }
cut INT fast-forward
grep -qx 'Rendering demo.webm.piece-3-of-4 was cut before its first frame; no video was written.' err.txt ||
  fail "the chunk cut in its fast-forward said: $(cat err.txt)"
no_partial demo.webm.piece-3-of-4 || fail "the chunk cut in its fast-forward left its partial file"

# Loading: the first picture a FIFO that gives nothing (held open here, so that opening it does
# not wait); the run is loading once it has it open.
mkdir loading && link_data loading && rm loading/data/velmo.bmp && mkfifo loading/data/velmo.bmp
exec 3<>loading/data/velmo.bmp
(exec 3>&-; cd loading && exec env -u DISPLAY "$VELMO" --writevideo demo.webm -w 160 >../out.txt 2>../err.txt) &
pid=$!
# Velmo's own, not the subshell's copy of descriptor 3 before it closes it.
until [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = velmo ] && ls -l "/proc/$pid/fd" 2>/dev/null | grep -q 'data/velmo.bmp$'; do
  kill -0 "$pid" 2>/dev/null || fail "the run ended before it read its pictures: $(cat err.txt)"
done
cut TERM loading
exec 3>&-
[ -z "$(ls loading | grep demo.webm)" ] || fail "the run cut while loading left $(ls loading)"

# The encoders' end: x264 drains its look-ahead at 1920x816, which GStreamer cannot interrupt.
env -u DISPLAY "$VELMO" --writevideo big.mp4 -w 1920 --to 1 --antialias 0 >out.txt 2>err.txt &
pid=$!
until grep -q 'finishing: ' out.txt; do kill -0 "$pid" 2>/dev/null || fail "big.mp4 ended before finishing: $(cat err.txt)"; done
cut INT "encoders' end"
no_partial big.mp4 && [ ! -e big.mp4 ] || fail "the cut end left $(ls | grep big.mp4)"

# A join, held stopped in its check (it holds a piece's lock, nothing is written yet), then in
# its copy (its partial file is there).
for i in 0 1; do "$VELMO" --writevideo j.mkv -w 160 --to 40 --chunk $i/2 >/dev/null 2>&1 || fail "chunk $i of j.mkv failed"; done
"$VELMO" --writevideo j.mkv --join 2 >out.txt 2>err.txt &
pid=$!
until mapfile -t locks </proc/locks && [[ "${locks[*]}" == *"FLOCK  ADVISORY  WRITE $pid "* ]]; do
  kill -0 "$pid" 2>/dev/null || fail "the join ended before it was seen checking: $(cat err.txt)"
done
kill -STOP "$pid"
no_partial j.mkv || fail "the join was caught copying, not checking"
cut TERM "join's check" stopped
"$VELMO" --writevideo j.mkv --join 2 >out.txt 2>err.txt &
pid=$!
# Caught without sleeping: the copy takes a fraction of a second.
until compgen -G 'j.mkv.partial-*' >/dev/null; do kill -0 "$pid" 2>/dev/null || fail "the join ended before it was seen writing"; done
kill -STOP "$pid"
cut INT "join's copy" stopped
no_partial j.mkv && [ ! -e j.mkv ] && [ -e j.mkv.piece-1-of-2 ] || fail "the cut join left $(ls | grep j.mkv)"

# A piece that is a FIFO is refused at once, not read for ever.
mv j.mkv.piece-1-of-2 piece && mkfifo j.mkv.piece-1-of-2
"$VELMO" --writevideo j.mkv --join 2 >out.txt 2>err.txt &
pid=$!
for _ in $(seq 1 1000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
kill -0 "$pid" 2>/dev/null && fail "the join of a FIFO still runs after 10 s"
wait "$pid"; status=$?; pid=""
[ $status -eq 1 ] && grep -qF "the piece j.mkv.piece-1-of-2 is not a regular file (a FIFO)" err.txt ||
  fail "the join of a FIFO: status $status, $(cat err.txt)"

# A file-size limit (ulimit -f, which Slurm hands on to its tasks) fails the render by name.
for video in u.mkv u.mp4; do
  (ulimit -f 40; exec "$VELMO" --writevideo $video -w 160 --to 4 >out.txt 2>err.txt)
  status=$?
  [ $status -eq 1 ] || fail "$video beyond the file-size limit exited with $status, not 1: $(cat err.txt)"
  grep -q "^Writing the video $video failed: .* It reached the file-size limit of this process, 40960 bytes (ulimit -f)." err.txt ||
    fail "$video beyond the file-size limit said: $(cat err.txt)"
  [ -z "$(ls | grep "^$video")" ] || fail "$video beyond the file-size limit left $(ls | grep "^$video")"
done
echo "export interrupt ok"
