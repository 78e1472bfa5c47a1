# A piece proves its own content. 4 KiB zeroed inside the frames of an .mp4 piece, or inside its
# music piece, which the demuxers read without a word: the join refuses it, naming the piece,
# writes nothing and keeps every piece. A piece of the version before the checksums is refused
# with the advice to render it again. The whole pieces then join.
source "$(dirname "$0")/common.sh"
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
SWITCHES=(-w 96 --to 4 --seed 7 --antialias 0)
for i in 0 1; do
  "$VELMO" --writevideo v.mp4 "${SWITCHES[@]}" --chunk $i/2 >out.txt 2>&1 || fail "chunk $i failed: $(cat out.txt)"
done
pieces=(v.mp4.piece-0-of-2 v.mp4.piece-1-of-2 v.mp4.piece-music-of-2)
for p in "${pieces[@]}"; do cp "$p" "$p.kept"; done

refused() {   # PIECE EXPECTED-TEXT
  "$VELMO" --writevideo v.mp4 --join 2 >out.txt 2>err.txt
  local status=$?
  [ $status -eq 1 ] || fail "$1: the join exited with $status: $(cat err.txt)"
  grep -qF "Cannot join: the piece $1 $2" err.txt || fail "$1: the join says: $(cat err.txt)"
  for p in "${pieces[@]}"; do [ -f "$p" ] || fail "$1: the piece $p was removed"; done
  [ ! -e v.mp4 ] && [ -z "$(ls | grep partial)" ] || fail "$1: something was written: $(ls)"
  cp "$1.kept" "$1"
}
# Zeroes 4 KiB in the middle of the sample data (the mdat box): frames the demuxer still reads.
rot() {
  local mdat=$(grep -obUaP 'mdat' "$1" | head -n 1 | cut -d: -f1)
  local size=$(stat -c %s "$1")
  dd if=/dev/zero of="$1" bs=1 seek=$(( mdat + (size - mdat) / 2 )) count=4096 conv=notrunc status=none
}
for p in v.mp4.piece-1-of-2 v.mp4.piece-music-of-2; do
  rot "$p"
  refused "$p" "does not hold what was written into it"
done
# The record as the previous version wrote it: no checksum.
record=$(ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 v.mp4.piece-0-of-2)
ffmpeg -v error -i v.mp4.piece-0-of-2.kept -c copy -f mp4 -metadata comment="${record/ sha256=* renderer=/ renderer=}" \
  -y v.mp4.piece-0-of-2 || fail "the piece could not be rewritten"
refused v.mp4.piece-0-of-2 "carries no checksum of what it holds"

"$VELMO" --writevideo v.mp4 --join 2 >out.txt 2>&1 || fail "the join of the whole pieces failed: $(cat out.txt)"
[ -f v.mp4 ] && [ -z "$(ls | grep -e 'piece-[0-9m].*of-2$' -e partial)" ] || fail "after the join: $(ls)"
echo "checksums ok"
