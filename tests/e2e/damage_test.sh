# A damaged input never gives a status-0 file. Each run damages one input at a random offset over
# a random length (2^0 to 2^16 bytes written at random, zeroed, or the file cut there): the music
# module or a picture, which a short export then reads, or a piece of a render of two chunks,
# which the join then reads; the format is drawn too (.mp4, .webm, .mkv, lossless .mkv). Either
# the video decodes completely in ffmpeg and in GStreamer, with both its streams and as long as
# asked, or the run fails with status 1 and a message, leaving no video and no partial file (and
# every piece). Seeded: a run is repeated by its seed. tools/fuzz runs it for longer.
#   damage_test.sh VELMO [RUNS [SEED]]     (default: 6 runs, seed 1; each run prints its seed)
source "$(dirname "$0")/common.sh"
RUNS=${2:-6}
SEED=${3:-1}
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cd "$run"
SIZE=(-w 64 --seed 7 --antialias 0)
FORMATS=(v.mp4 v.webm v.mkv "v.mkv --lossless")

# LENGTH deterministic bytes from the generator's state.
bytes() { perl -e 'srand($ARGV[0]); print map { chr(int(rand(256))) } 1 .. $ARGV[1]' $RANDOM "$1"; }

# FILE: damaged in place; says how.
damage() {
  local size=$(stat -c %s "$1") offset length
  offset=$(( (RANDOM << 15 | RANDOM) % size ))
  length=$(( 1 << (RANDOM % 17) ))
  case $(( RANDOM % 3 )) in
    0) bytes $length | dd of="$1" bs=1 seek=$offset conv=notrunc status=none; echo "$length random bytes at $offset" ;;
    1) head -c $length /dev/zero | dd of="$1" bs=1 seek=$offset conv=notrunc status=none; echo "$length zeros at $offset" ;;
    2) truncate -s $offset "$1"; echo "cut at $offset" ;;
  esac
}

# VIDEO SECONDS: decodes completely in both, both streams there, the frames and sound asked for.
decodes() {
  local frames samples
  timeout 120 ffmpeg -v error -xerror -i "$1" -f null - >decode.txt 2>&1 && [ ! -s decode.txt ] || { echo "ffmpeg: $(head -c 300 decode.txt)"; return 1; }
  [ "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$1" | tr '\n' ' ')" = "video audio " ] ||
    { echo "streams: $(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$1" | tr '\n' ' ')"; return 1; }
  frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1")
  [ "$frames" = $(( $2 * 25 )) ] || { echo "$frames frames"; return 1; }
  samples=$(( $(ffmpeg -v error -i "$1" -map 0:a -ac 1 -f s16le - | wc -c) / 2 ))
  [ $samples -ge $(( $2 * 48000 )) ] && [ $samples -lt $(( $2 * 48000 + 1024 )) ] || { echo "$samples samples"; return 1; }
  timeout 120 gst-launch-1.0 -q filesrc location="$1" ! decodebin name=d d. ! queue ! fakesink d. ! queue ! fakesink >decode.txt 2>&1 ||
    { echo "GStreamer: $(head -c 300 decode.txt)"; return 1; }
}

RANDOM=$SEED
for n in $(seq 1 "$RUNS"); do
  seed=$RANDOM
  RANDOM=$seed
  rm -rf work && mkdir work && cd work
  format=${FORMATS[RANDOM % 4]}
  video=${format%% *}
  from=$(( RANDOM % 160 ))
  stretch=(--from $from --to $(( from + 2 )))
  case $(( n % 3 )) in
    1|2)
      mkdir data
      cp -L "$BUILD"/data/*.bmp "$BUILD"/data/*.tga "$BUILD"/data/music.xm data/
      pictures=(data/*.bmp data/*.tga)
      [ $(( n % 3 )) = 1 ] && victim=data/music.xm || victim=${pictures[RANDOM % ${#pictures[@]}]}
      how=$(damage "$victim")
      kept=()
      timeout 300 "$VELMO" --writevideo $format "${SIZE[@]}" "${stretch[@]}" >out.txt 2>err.txt
      status=$? ;;
    0)
      link_data .
      for i in 0 1; do
        "$VELMO" --writevideo $format "${SIZE[@]}" "${stretch[@]}" --chunk $i/2 >out.txt 2>&1 || fail "seed $seed: chunk $i failed: $(cat out.txt)"
      done
      kept=("$video".piece-*)
      victim=${kept[RANDOM % 3]}
      how=$(damage "$victim")
      timeout 300 "$VELMO" --writevideo "$video" --join 2 >out.txt 2>err.txt
      status=$? ;;
  esac
  what="seed $seed: $victim, $how, $format ${stretch[*]}"
  if [ $status -eq 0 ]; then
    why=$(decodes "$video" 2) || fail "$what: status 0, but $why"
    echo "$what: written, decodes whole"
  else
    [ $status -eq 1 ] && [ -s err.txt ] || fail "$what: status $status, $(cat err.txt)"
    [ ! -e "$video" ] && [ -z "$(ls | grep partial)" ] || fail "$what: failed, but left $(ls)"
    for p in "${kept[@]}"; do [ -e "$p" ] || fail "$what: the piece $p was removed"; done
    echo "$what: refused: $(head -n 1 err.txt)"
  fi
  cd ..
done
echo "damage ok"
