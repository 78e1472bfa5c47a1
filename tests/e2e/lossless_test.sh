# A lossless master (--lossless, .mkv) of a stretch, exported whole and as three chunks joined:
# decoded, every frame equals the --writeimages file of the same seed byte for byte in RGB, and
# the sound is FLAC to the last frame. --lossless is refused for a container that cannot hold it.
source "$(dirname "$0")/common.sh"
need_display
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
SWITCHES=(-w 160 --seed 7 --antialias 0 --from 100 --to 102)   # frames 2500-2550
FIRST=2500 FRAMES=50

"$VELMO" --windowed --writeimages --gstreameroff "${SWITCHES[@]}" >capture.txt 2>&1 || fail "the capture failed"
ffmpeg -loglevel error -framerate 25 -start_number $((FIRST + 24)) -i data/render/velmo%d.tga -f rawvideo -pix_fmt rgb24 capture.rgb ||
  fail "cannot read the captured files"
[ "$(stat -c %s capture.rgb)" -eq $((FRAMES * 160 * 68 * 3)) ] || fail "the capture holds $(stat -c %s capture.rgb) bytes"

"$VELMO" --writevideo whole.mkv --lossless "${SWITCHES[@]}" >whole.txt 2>&1 || fail "the lossless export failed: $(cat whole.txt)"
for i in 0 1 2; do
  "$VELMO" --writevideo joined.mkv --lossless "${SWITCHES[@]}" --chunk $i/3 >chunk.txt 2>&1 || fail "chunk $i failed: $(cat chunk.txt)"
done
"$VELMO" --writevideo joined.mkv --join 3 >join.txt 2>err.txt && fail "lossless pieces were joined into a lossy video"
grep -qF "is lossless: join it with --lossless" err.txt || fail "the refusal says: $(cat err.txt)"
"$VELMO" --writevideo joined.mkv --lossless --join 3 >join.txt 2>&1 || fail "the lossless join failed: $(cat join.txt)"

for video in whole.mkv joined.mkv; do
  streams=$(ffprobe -v error -show_entries stream=codec_name,pix_fmt -of csv=p=0 "$video" | tr '\n' ' ')
  [ "$streams" = "ffv1,bgr0 flac " ] || fail "$video holds $streams"
  ffmpeg -loglevel error -i "$video" -f rawvideo -pix_fmt rgb24 "$video.rgb" || fail "cannot decode $video"
  cmp -s "$video.rgb" capture.rgb || fail "$video's frames differ from the captured ones: $(cmp "$video.rgb" capture.rgb)"
  end=$(ffprobe -v error -select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0 "$video" |
        grep . | tail -n 1 | awk -F, '{print $1 + $2}')
  awk -v e="$end" 'BEGIN{exit !(e > 1.96 && e < 2.04)}' || fail "$video's sound ends at $end s, not 2 s"
done

for name in v.mp4 v.webm; do
  "$VELMO" --writevideo "$name" --lossless -w 160 --to 1 >out.txt 2>err.txt && fail "--lossless wrote $name"
  grep -qF "only a .mkv holds" err.txt || fail "--lossless to $name says: $(cat err.txt)"
done
echo "lossless ok"
