# A lossless master (--lossless, .mkv) of a stretch, at the window's own size: decoded by ffmpeg,
# by GStreamer and by mpv, every frame equals the --writeimages file of the same seed byte for
# byte in RGB, at a width whose window height is odd (-w 164: 164x69) as at one where it is even
# (-w 160: 160x68), exported whole and, at 164, as three chunks joined without --lossless (the join
# takes it from the pieces); each player also decodes the FLAC sound to the last frame. --lossless
# is refused for a container that cannot hold it.
source "$(dirname "$0")/common.sh"
need_display
command -v mpv >/dev/null && command -v gst-launch-1.0 >/dev/null ||
  { echo "skipped: mpv or gst-launch-1.0 is missing (tools/setup installs them)"; exit 77; }
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
FIRST=2500 FRAMES=50   # --from 100 --to 102

# SECONDS-OF-SOUND: whether it is the stretch's 2 s, to the last frame.
two_seconds() { awk -v e="$1" 'BEGIN{exit !(e > 1.96 && e < 2.04)}'; }

# VIDEO WIDTH HEIGHT: each player's decoded frames equal capture-WIDTH.rgb, and its sound lasts 2 s.
same_as_capture() {
  local video=$1 w=$2 h=$3 streams end
  streams=$(ffprobe -v error -show_entries stream=codec_name,codec_tag_string,pix_fmt,width,height -of csv=p=0 "$video" |
            tr '\n' ' ')
  [ "$streams" = "ffv1,FFV1,$w,$h,bgr0 flac,[0][0][0][0] " ] || fail "$video holds $streams"

  ffmpeg -y -loglevel error -i "$video" -f rawvideo -pix_fmt rgb24 ffmpeg.rgb || fail "ffmpeg cannot decode $video"
  cmp -s ffmpeg.rgb "capture-$w.rgb" || fail "$video's frames as ffmpeg decodes them differ from the captured ones"
  end=$(ffprobe -v error -select_streams a -show_entries packet=pts_time,duration_time -of csv=p=0 "$video" |
        grep . | tail -n 1 | awk -F, '{print $1 + $2}')
  two_seconds "$end" || fail "$video's sound ends at $end s for ffmpeg, not 2 s"

  # mpv: every frame written out as a picture, the sound into a WAV file.
  rm -rf mpv && mkdir mpv
  mpv --no-config --untimed --framedrop=no --vo=image --vo-image-format=png --vo-image-outdir=mpv \
      --ao=pcm --ao-pcm-file=mpv.wav "$video" >mpv.txt 2>&1 || fail "mpv cannot play $video: $(tail -n 3 mpv.txt)"
  [ "$(ls mpv | wc -l)" -eq $FRAMES ] || fail "mpv showed $(ls mpv | wc -l) frames of $video, not $FRAMES: $(tail -n 3 mpv.txt)"
  ffmpeg -y -loglevel error -i mpv/%08d.png -f rawvideo -pix_fmt rgb24 mpv.rgb || fail "cannot read mpv's pictures"
  cmp -s mpv.rgb "capture-$w.rgb" || fail "$video's frames as mpv shows them differ from the captured ones"
  two_seconds "$(ffprobe -v error -show_entries format=duration -of csv=p=0 mpv.wav)" ||
    fail "mpv played $(ffprobe -v error -show_entries format=duration -of csv=p=0 mpv.wav) s of $video's sound"

  # GStreamer: its own demuxer and decoders, as any GStreamer player picks them.
  gst-launch-1.0 -q filesrc location="$video" ! decodebin name=d \
    d. ! videoconvert ! "video/x-raw,format=RGB,width=$w,height=$h" ! filesink location=gst.rgb \
    d. ! audioconvert ! audio/x-raw,format=S16LE,channels=1 ! filesink location=gst.pcm >gst.txt 2>&1 ||
    fail "GStreamer cannot decode $video: $(cat gst.txt)"
  cmp -s gst.rgb "capture-$w.rgb" || fail "$video's frames as GStreamer decodes them differ from the captured ones"
  two_seconds "$(awk -v b="$(stat -c %s gst.pcm)" 'BEGIN{print b / 2 / 48000}')" ||
    fail "GStreamer decoded $(stat -c %s gst.pcm) bytes of $video's sound"
}

for w in 164 160; do
  h=$(( w == 164 ? 69 : 68 ))
  SWITCHES=(-w $w --seed 7 --antialias 0 --from 100 --to 102)
  rm -rf data/render && mkdir data/render
  "$VELMO" --windowed --writeimages --gstreameroff "${SWITCHES[@]}" >capture.txt 2>&1 || fail "the capture at -w $w failed"
  ffmpeg -loglevel error -framerate 25 -start_number $((FIRST + 24)) -i data/render/velmo%d.tga -f rawvideo -pix_fmt rgb24 \
    "capture-$w.rgb" || fail "cannot read the files captured at -w $w"
  [ "$(stat -c %s "capture-$w.rgb")" -eq $((FRAMES * w * h * 3)) ] ||
    fail "the capture at -w $w holds $(stat -c %s "capture-$w.rgb") bytes, not $FRAMES frames of ${w}x$h"

  "$VELMO" --writevideo "whole-$w.mkv" --lossless "${SWITCHES[@]}" >whole.txt 2>&1 || fail "the lossless export failed: $(cat whole.txt)"
  same_as_capture "whole-$w.mkv" $w $h
done

SWITCHES=(-w 164 --seed 7 --antialias 0 --from 100 --to 102)
for i in 0 1 2; do
  "$VELMO" --writevideo joined.mkv --lossless "${SWITCHES[@]}" --chunk $i/3 >chunk.txt 2>&1 || fail "chunk $i failed: $(cat chunk.txt)"
done
# The join takes --lossless, as the rest, from the pieces.
"$VELMO" --writevideo joined.mkv --join 3 >join.txt 2>&1 || fail "the lossless join failed: $(cat join.txt)"
same_as_capture joined.mkv 164 69

for name in v.mp4 v.webm; do
  "$VELMO" --writevideo "$name" --lossless -w 160 --to 1 >out.txt 2>err.txt && fail "--lossless wrote $name"
  grep -qF "only a .mkv holds" err.txt || fail "--lossless to $name says: $(cat err.txt)"
done
echo "lossless ok"
