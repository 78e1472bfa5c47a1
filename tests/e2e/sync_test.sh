# Sound and picture start and end together in every format. An .mp4, a .webm and a lossless .mkv
# of one render, each whole and joined from two chunks: ffmpeg's and GStreamer's decodes start
# the sound on the sample the lossless master's does (within 2), the .mp4 by its edit list, as
# ffmpeg writes one (media time 1024, AAC's priming); every file states the picture's length, for
# its sound too (ffprobe, gst-discoverer); and the decoders give that much sound: to the sample,
# but for the .mp4's last AAC frame, which ffmpeg plays whole and GStreamer's qtdemux leaves out.
source "$(dirname "$0")/common.sh"
command -v gst-discoverer-1.0 >/dev/null || { echo "skipped: gst-discoverer-1.0 is missing (tools/setup installs it)"; exit 77; }
OFFSET=$BUILD/soundoffset
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
SWITCHES=(-w 96 --from 10 --to 12 --seed 7 --antialias 0)
SAMPLES=96000   # 2 s at 48 kHz

export_both() {   # NAME EXTRA-SWITCHES...: NAME whole, and joined-NAME from two chunks
  "$VELMO" --writevideo "$1" "${SWITCHES[@]}" "${@:2}" >out.txt 2>&1 || fail "the export of $1 failed: $(cat out.txt)"
  for i in 0 1; do
    "$VELMO" --writevideo "joined-$1" "${SWITCHES[@]}" "${@:2}" --chunk $i/2 >out.txt 2>&1 || fail "chunk $i of $1 failed: $(cat out.txt)"
  done
  "$VELMO" --writevideo "joined-$1" --join 2 >out.txt 2>&1 || fail "the join of $1 failed: $(cat out.txt)"
}
export_both v.mp4
export_both v.webm
export_both v.mkv --lossless

decode() {   # VIDEO DECODER: its sound, mono 16-bit at 48 kHz, into VIDEO.DECODER.pcm
  if [ "$2" = ffmpeg ]; then
    timeout 120 ffmpeg -v error -y -i "$1" -map 0:a -ac 1 -f s16le "$1.$2.pcm"
  else
    # As a player does, the picture decoded too: an unlinked stream can stall decodebin's queues.
    # Without the rate fixed, opusdec and the converter may never agree on one.
    timeout 120 gst-launch-1.0 -q filesrc location="$1" ! decodebin name=d d. ! videoconvert ! fakesink \
      d. ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! filesink location="$1.$2.pcm"
  fi || fail "$2 cannot decode $1's sound"
}
decode v.mkv ffmpeg
for video in {,joined-}v.{mp4,webm,mkv}; do
  for decoder in ffmpeg gst; do
    decode "$video" $decoder
    read -r lag correlation < <("$OFFSET" v.mkv.ffmpeg.pcm "$video.$decoder.pcm")
    echo "$video, $decoder: sound starts $lag samples after the master's (correlation $correlation)"
    [ "${lag#-}" -le 2 ] || fail "$decoder starts $video's sound $lag samples after the lossless master's"
    awk -v c="$correlation" 'BEGIN{exit !(c > 0.99)}' || fail "$video's sound as $decoder decodes it is not the master's: $correlation"
    samples=$(( $(stat -c %s "$video.$decoder.pcm") / 2 ))
    echo "$video, $decoder: $samples samples"
    case $video,$decoder in
      *.mp4,ffmpeg) [ $samples -ge $SAMPLES ] && [ $samples -lt $((SAMPLES + 1024)) ] ;;
      *.mp4,gst) [ $samples -le $SAMPLES ] && [ $samples -gt $((SAMPLES - 1024)) ] ;;
      *) [ $samples -eq $SAMPLES ] ;;
    esac || fail "$decoder decodes $samples samples of $video's sound, for $SAMPLES of picture"
  done
  stated=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
  [ "$stated" = 2.000000 ] || fail "$video says it lasts $stated s"
  gst-discoverer-1.0 "$video" | grep -q "Duration: 0:00:02.000000000" || fail "GStreamer says $video lasts $(gst-discoverer-1.0 "$video" | grep Duration)"
done
# The .mp4's sound track itself says it ends with the picture.
for video in {,joined-}v.mp4; do
  durations=$(ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "$video" | tr '\n' ' ')
  [ "$durations" = "h264,2.000000 aac,2.000000 " ] || fail "$video's streams last $durations"
done
echo "sync ok"
