# The join refuses a missing, duplicated, foreign, cut or unreadable piece, and one whose record
# is damaged, naming it, and writes nothing; the cut and unreadable ones at once, not after a
# wait. It takes its settings from the pieces and refuses a switch that says otherwise. It refuses a piece rendered with
# --musicoff among pieces without it, warns about pieces drawn by different renderers, and a
# second join of the same pieces while one runs. With the right pieces it writes the video (here
# a .webm) and removes them. A chunk cut by a signal leaves no piece.
source "$(dirname "$0")/common.sh"
run=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
SWITCHES=(-w 160 --to 2 --seed 7)

chunks() {   # VIDEO SWITCHES...: both chunks of 2
  local video=$1; shift
  for i in 0 1; do "$VELMO" --writevideo "$video" "$@" --chunk $i/2 >/dev/null 2>&1 & done
  wait -n && wait -n || fail "chunks of $video failed"
}
chunks a.mp4 "${SWITCHES[@]}"
chunks b.mp4 "${SWITCHES[@]/7/8}"
chunks v.webm "${SWITCHES[@]}"
mv a.mp4.piece-1-of-2 kept

refused() {   # WHAT EXPECTED-TEXT: the join of a.mp4 fails with status 1 and a message holding the text
  "$VELMO" --writevideo a.mp4 "${SWITCHES[@]}" --join 2 >out.txt 2>err.txt
  local status=$?
  [ $status -eq 1 ] || fail "$1: the join exited with $status, not 1: $(cat err.txt)"
  grep -qF -- "$2" err.txt || fail "$1: the message is not about $2: $(cat err.txt)"
  [ ! -e a.mp4 ] && [ -z "$(ls | grep partial)" ] || fail "$1: something was written: $(ls)"
  [ -e a.mp4.piece-0-of-2 ] || fail "$1: a piece was removed"
}
refused missing "Cannot join a.mp4: missing a.mp4.piece-1-of-2"
mv a.mp4.piece-music-of-2 music
refused "missing music" "Cannot join a.mp4: missing a.mp4.piece-1-of-2, a.mp4.piece-music-of-2"
cp music a.mp4.piece-music-of-2
cp a.mp4.piece-0-of-2 a.mp4.piece-1-of-2
refused duplicate "the piece a.mp4.piece-1-of-2 holds chunk 0 of 2, not chunk 1 of 2"
cp b.mp4.piece-1-of-2 a.mp4.piece-1-of-2
refused foreign "the piece a.mp4.piece-1-of-2 belongs to another render"
"$VELMO" --writevideo a.mp4 "${SWITCHES[@]}" --musicoff --chunk 1/2 >/dev/null 2>&1 || fail "the chunk without the script failed"
refused "no script" "the piece a.mp4.piece-1-of-2 belongs to another render"
grep -qF -- "--musicoff" err.txt || fail "the refusal does not name --musicoff: $(cat err.txt)"
# Cut or unreadable pieces are refused as soon as the demuxer fails, not after a wait.
head -c $(( $(stat -c %s kept) / 2 )) kept >a.mp4.piece-1-of-2
started=$(date +%s%N)
refused cut "the piece a.mp4.piece-1-of-2"
head -c 100000 /dev/urandom >a.mp4.piece-1-of-2
refused unreadable "the piece a.mp4.piece-1-of-2 cannot be read"
waited=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$waited" -lt 10000 ] || fail "refusing the cut and the unreadable piece took $waited ms"
mv kept a.mp4.piece-1-of-2
# A forged or damaged record is refused naming the field, with status 1, never a crash: frames
# past the demo's end (whose plan read past its cost table), beyond 32 bits, or such that the
# plan's sums overflow (which crashed the join of a render of one chunk).
"$VELMO" --writevideo f.mp4 "${SWITCHES[@]}" --chunk 0/1 >/dev/null 2>&1 || fail "the chunk of f.mp4 failed"
mv f.mp4.piece-0-of-1 good
record=$(ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 good)
for frames in 0-4294967295 0-4294967296 4000-9015; do
  forged=${record/frames=0-50 chunk=0\/1 piece=0-50/frames=$frames chunk=0/1 piece=${frames%-*}-$(( ${frames%-*} + 50 ))}
  [ "$forged" != "$record" ] || fail "the record was not forged: $record"
  ffmpeg -v error -i good -c copy -f mp4 -metadata comment="$forged" -y f.mp4.piece-0-of-1 || fail "the piece could not be rewritten"
  "$VELMO" --writevideo f.mp4 --join 1 >out.txt 2>err.txt
  status=$?
  [ $status -eq 1 ] || fail "frames=$frames: the join exited with $status, not 1: $(cat err.txt)"
  grep -qF "the piece f.mp4.piece-0-of-1 carries a record no chunk of this demo writes (frames=$frames: " err.txt ||
    fail "frames=$frames: the refusal says: $(cat err.txt)"
done
rm good f.mp4.piece-*
cp a.mp4.piece-0-of-2 a.mp4.piece-music-of-2
refused "a chunk for the music" "the piece a.mp4.piece-music-of-2 holds chunk 0 of 2, not the music of 2"
cp b.mp4.piece-music-of-2 a.mp4.piece-music-of-2
refused "foreign music" "the piece a.mp4.piece-music-of-2 belongs to another render"
mv music a.mp4.piece-music-of-2
# The join takes its settings from the pieces: a switch that says otherwise is refused by name.
contradicts() {   # VIDEO EXPECTED-TEXT SWITCHES...
  "$VELMO" --writevideo "$1" "${@:3}" --join 2 >out.txt 2>err.txt
  local status=$?
  [ $status -eq 1 ] && grep -qF -- "$2" err.txt || fail "joined with ${*:3}: status $status, $(cat err.txt)"
  [ ! -e "$1" ] && [ -e "$1.piece-0-of-2" ] || fail "joined with ${*:3}: $(ls)"
}
taken="its pieces (a.mp4.piece-0-of-2, ...)"
contradicts a.mp4 "-w 320 asks for pictures of 320x136, but $taken hold 160x68" -w 320 --seed 9 --from 5 --to 6
contradicts a.mp4 "-a 2 asks for pictures of 800x400, but $taken hold 160x68" -a 2
contradicts a.mp4 "--seed 9 asks for other pictures than $taken hold, rendered with --seed 7" --seed 9
contradicts a.mp4 "--from 5 --to 6 asks for 5.00 s to 6.00 s, but $taken hold 0.00 s to 2.00 s" --from 5 --to 6
contradicts a.mp4 "--to 1 asks for 0.00 s to 1.00 s" --to 1
contradicts a.mp4 "--antialias 0 asks for other pictures than $taken hold, drawn with 4 samples" --antialias 0
contradicts a.mp4 "--musicoff asks for a render without the scene script" --musicoff
for p in v.webm.piece-*; do cp "$p" "${p/v.webm/x.mkv}"; done
contradicts x.mkv "the piece x.mkv.piece-0-of-2 is a piece of a .webm video, not of a .mkv one"
"$VELMO" --writevideo a.mp4 "${SWITCHES[@]}" --join 2 >out.txt 2>&1 || fail "the join of the right pieces failed: $(cat out.txt)"

# Pieces drawn by another renderer join, with a warning that names them.
"$VELMO" --writevideo d.mkv "${SWITCHES[@]}" --antialias 0 --chunk 0/2 >/dev/null 2>&1 || fail "chunk 0 of d.mkv failed"
GALLIUM_DRIVER=softpipe "$VELMO" --writevideo d.mkv "${SWITCHES[@]}" --antialias 0 --chunk 1/2 >/dev/null 2>&1 ||
  fail "chunk 1 of d.mkv by softpipe failed"
contradicts d.mkv "--lossless asks for a lossless video, but its pieces (d.mkv.piece-0-of-2, ...) are not lossless" --lossless
"$VELMO" --writevideo d.mkv --join 2 >out.txt 2>err.txt || fail "the join of two renderers' pieces failed: $(cat err.txt)"
grep -q "^Warning: the piece d.mkv.piece-1-of-2 was drawn by softpipe.*, the piece d.mkv.piece-0-of-2 by llvmpipe" err.txt ||
  fail "no warning naming the renderers: $(cat err.txt)"

# A second join of pieces that a first is joining is refused at once; the first goes on.
for i in 0 1; do "$VELMO" --writevideo e.mkv -w 160 --to 12 --antialias 0 --chunk $i/2 >/dev/null 2>&1 & done
wait -n && wait -n || fail "chunks of e.mkv failed"
"$VELMO" --writevideo e.mkv --join 2 >first.txt 2>&1 &
pid=$!
# Caught, without sleeping, once it holds a lock on a piece, and stopped there.
until mapfile -t locks </proc/locks && [[ "${locks[*]}" == *"FLOCK  ADVISORY  WRITE $pid "* ]]; do
  kill -0 "$pid" 2>/dev/null || fail "the first join ended before it was seen joining: $(cat first.txt)"
done
kill -STOP "$pid"
"$VELMO" --writevideo e.mkv --join 2 >out.txt 2>err.txt && fail "a second join of the same pieces succeeded"
grep -qF "the piece e.mkv.piece-0-of-2 is being joined by another run" err.txt || fail "the second join says: $(cat err.txt)"
kill -CONT "$pid"
wait "$pid" || fail "the first join failed: $(cat first.txt)"
pid=""
[ -f e.mkv ] && [ -z "$(ls | grep -e 'e.mkv.piece' -e 'e.mkv.partial')" ] || fail "after the first join: $(ls)"

"$VELMO" --writevideo v.webm --join 2 >out.txt 2>&1 || fail "the .webm join failed: $(cat out.txt)"
[ -z "$(ls | grep -e 'v.webm.piece' -e partial)" ] || fail "pieces left: $(ls)"
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 v.webm | tr '\n' ' ')" = "vp9 opus " ] || fail "v.webm streams"
# The music's own tags come along, as when the join encoded it, and no piece's record does.
[ "$(ffprobe -v error -select_streams a -show_entries stream_tags=title,bpm -of csv=p=0 v.webm)" = "Velmo,125" ] ||
  fail "v.webm's sound is tagged $(ffprobe -v error -select_streams a -show_entries stream_tags -of csv=p=0 v.webm)"
ffprobe -v error -show_entries format_tags:stream_tags v.webm | grep -q velmo-piece && fail "v.webm carries a piece's record"
frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 v.webm)
[ "$frames" = 50 ] || fail "v.webm has $frames frames, not 50"
audio_end=$(ffprobe -v error -select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0 v.webm |
            grep . | tail -n 1 | awk -F, '{print $1 + $2}')
awk -v e="$audio_end" 'BEGIN{exit !(e > 1.96 && e < 2.04)}' || fail "v.webm's audio ends at $audio_end s, not 2 s"

# A worker cut once its piece is being written.
"$VELMO" --writevideo c.mp4 -w 160 --to 60 --chunk 1/2 >out.txt 2>err.txt &
pid=$!
wait_for_file 'c.mp4.piece-1-of-2.partial-*' "$pid" 120 || fail "the chunk never started writing"
kill -INT "$pid"
wait "$pid"; status=$?; pid=""
[ $status -eq 130 ] || fail "the cut chunk exited with $status, not 130"
[ -z "$(ls | grep c.mp4)" ] || fail "the cut chunk left $(ls | grep c.mp4)"
echo "join ok"
