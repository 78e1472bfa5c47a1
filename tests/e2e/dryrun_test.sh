# --dry-run refuses what the render would refuse, with the render's message, and renders nothing:
# a size the format cannot take (.mp4 and .webm want 16x16 at least, .mkv takes less), a folder
# that does not exist or cannot be written, a size or sample count beyond the renderer's, a name
# whose partial file cannot be made, a join of pieces that are not there. What it accepts at
# those edges renders; what it refuses the render refuses before it loads anything.
source "$(dirname "$0")/common.sh"
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"

# STATUS TEXT SWITCHES...: the dry run ends with STATUS, saying TEXT, and leaves no file.
dry() {
  "$VELMO" --dry-run "${@:3}" >out.txt 2>err.txt
  local status=$?
  [ $status -eq "$1" ] || fail "--dry-run $*: status $status, $(cat err.txt)"
  grep -qF -- "$2" out.txt err.txt || fail "--dry-run ${*:3} does not say '$2': $(cat out.txt err.txt)"
  [ -z "$(ls | grep -v -e '^out.txt$' -e '^err.txt$' -e '^data$')" ] || fail "--dry-run ${*:3} left $(ls)"
}
MP4="mp4mux takes video/x-h264 pictures of width [ 16, 2147483647 ] and height [ 16, 2147483647 ]"
dry 1 "Cannot write the video s.mp4: $MP4, not 30x12." --writevideo s.mp4 -w 30
dry 1 "Cannot write the video s.webm: webmmux takes video/x-vp9 pictures of width [ 16, 2147483647 ]" --writevideo s.webm -w 30
dry 1 "$MP4, not 36x14." --writevideo s.mp4 -w 36 --chunk 1/2
dry 0 "Would render s.mp4: 38x16, frames 0-4199." --writevideo s.mp4 -w 38
dry 0 "Would render s.mkv: 30x12, frames 0-4199." --writevideo s.mkv -w 30
dry 0 "Would render s.mkv: 3x1, frames 0-4199." --writevideo s.mkv -w 3 --lossless
dry 1 "Cannot write the video nodir/x.mp4: the folder nodir does not exist." --writevideo nodir/x.mp4
dry 1 "Cannot render a video of 20000x8510 pixels: " --writevideo s.mp4 -w 20000
dry 1 "Cannot anti-alias with 8 samples: " --writevideo s.mp4 --antialias 8
if unshare -rm true 2>/dev/null; then
  mkdir ro
  unshare -rm bash -c 'mount -t tmpfs -o ro tmpfs ro && exec "$0" --writevideo ro/x.mp4 --dry-run' "$VELMO" >out.txt 2>err.txt &&
    fail "--dry-run into a read-only folder succeeded"
  grep -qF "Cannot write the video ro/x.mp4: the folder ro cannot be written (Read-only file system)." err.txt ||
    fail "--dry-run into a read-only folder said: $(cat err.txt)"
  rmdir ro
else
  echo "no private mount namespace here: the read-only folder is left out"
fi

# The names the render makes are made and removed: a name whose partial file the file system
# refuses (too long) is refused, whole or as a chunk; the longest one it takes renders.
long=$(printf 'a%.0s' $(seq 240)).mkv
dry 1 "$long: cannot create $long.partial-" --writevideo "$long" -w 160 --to 0.2
grep -qF "(File name too long)." err.txt || fail "--dry-run of a 244-byte name said: $(cat err.txt)"
partial=$(sed -n 's/.*: cannot create \(.*\) (File name too long)\.$/\1/p' err.txt)
dry 1 "$long.piece-1-of-2: cannot create $long.piece-1-of-2.partial-" --writevideo "$long" --chunk 1/2 --to 4
fits=$(printf 'a%.0s' $(seq $((255 - ${#partial} + ${#long} - 4)))).mkv
dry 1 "(File name too long)." --writevideo "a$fits" -w 160 --to 0.2
dry 0 "Would render $fits: 160x68, frames 0-4." --writevideo "$fits" -w 160 --to 0.2
"$VELMO" --writevideo "$fits" -w 160 --to 0.2 >out.txt 2>err.txt && [ -f "$fits" ] && no_partial "$fits" ||
  fail "the ${#fits}-byte name that passed --dry-run did not render: $(cat err.txt)"
rm "$fits"

# A join's checks its pieces as the join does: none there is refused; there, it says what it
# would join and leaves them as they are.
dry 1 "Cannot join j.mkv: missing j.mkv.piece-0-of-3" --writevideo j.mkv --join 3
for i in 0 1; do "$VELMO" --writevideo j.mkv -w 160 --to 1 --chunk $i/2 >out.txt 2>&1 || fail "chunk $i: $(cat out.txt)"; done
pieces=$(ls -l j.mkv.piece-*)
"$VELMO" --dry-run --writevideo j.mkv --join 2 >out.txt 2>err.txt || fail "--dry-run of a join failed: $(cat err.txt)"
grep -qx "Would join 2 pieces into j.mkv: 160x68, frames 0-24." out.txt || fail "--dry-run of a join said: $(cat out.txt)"
[ "$(ls -l j.mkv.piece-*)" = "$pieces" ] && [ ! -e j.mkv ] && no_partial j.mkv || fail "--dry-run of a join left $(ls)"
rm j.mkv.piece-*

# At the edges: what passed renders, at that size; what did not is refused before the loading.
for video in s.mp4:38x16 s.mkv:30x12; do
  name=${video%:*} size=${video#*:}
  "$VELMO" --writevideo "$name" -w "${size%x*}" --to 0.2 >out.txt 2>err.txt || fail "$name at $size failed: $(cat err.txt)"
  [ "$(ffprobe -v error -show_entries stream=width,height -select_streams v -of csv=s=x:p=0 "$name")" = "$size" ] ||
    fail "$name is not $size"
done
"$VELMO" --writevideo t.mp4 -w 30 --to 0.2 >out.txt 2>err.txt && fail "the render of 30x12 into an .mp4 succeeded"
grep -qF "$MP4, not 30x12." err.txt && ! grep -q Rendering out.txt || fail "the render of 30x12 into an .mp4: $(cat out.txt err.txt)"
echo "dry run ok"
