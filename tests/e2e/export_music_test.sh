# A damaged music.xm stops an export: cut to 1,000 bytes, to 5,000 and to half its size (modplug
# plays what is left, instruments silent, without a word), or whole but with its song cut to two
# patterns (12 s), so that the music ends inside the stretch; each export, in every format and
# as a chunk's music piece, exits with status 1 naming music.xm, and leaves no file behind.
source "$(dirname "$0")/common.sh"
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
rm data/music.xm
module=$BUILD/data/music.xm
SWITCHES=(-w 96 --from 10 --to 14 --antialias 0)

refused() {   # WHAT EXPECTED-TEXT: every export of the damaged module is refused
  for args in "v.mp4" "v.webm" "v.mkv" "v.mkv --lossless" "v.mp4 --chunk 0/2"; do
    "$VELMO" --writevideo $args "${SWITCHES[@]}" >out.txt 2>err.txt
    status=$?
    [ $status -eq 1 ] || fail "$1, $args: status $status: $(cat err.txt)"
    grep -q "music.xm.*$2" err.txt || fail "$1, $args: the message is not about music.xm: $(cat err.txt)"
    [ -z "$(ls | grep -v -e '^data$' -e '\.txt$')" ] || fail "$1, $args: left $(ls)"
  done
}
for size in 1000 5000 $(( $(stat -c %s "$module") / 2 )); do
  head -c $size "$module" >data/music.xm
  refused "cut to $size bytes" "it is cut short"
done
# The song length (offset 64) of two patterns: the module is whole, but its music ends at 12 s.
cp "$module" data/music.xm
printf '\x02\x00' | dd of=data/music.xm bs=1 seek=64 conv=notrunc status=none
refused "a song of two patterns" "ended after 2.00 s of the video's 4.00 s"
echo "damaged music refused"
