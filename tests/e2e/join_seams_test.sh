# A .webm and a .mkv rendered as three chunks and joined: around each seam the frames are as close
# to a capture's as a whole export's are (VP9 places its own key frames, so each piece must start
# with one it was told to make). A piece that does not start with a key frame is refused by name.
source "$(dirname "$0")/common.sh"
need_display
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
SWITCHES=(-w 160 --seed 7 --antialias 0 --from 30 --to 32.88)   # frames 750-822
FIRST=750
# Where the chunk plan cuts, counted from the first frame.
seams=$("$VELMO" --chunk-plan 3 "${SWITCHES[@]}" | awk -v first=$FIRST '$1 == "--chunk" && $2 != "0/3:" {split($4, f, "-"); print f[1] - first}')
[ "$(echo $seams | wc -w)" -eq 2 ] || fail "the plan has no 2 seams: $seams"

"$VELMO" --windowed --writeimages --gstreameroff "${SWITCHES[@]}" >capture.txt 2>&1 || fail "the capture failed"

# Per-frame PSNR in RGB of VIDEO against the captured files, one number a line.
psnr() {
  ffmpeg -loglevel error -i "$1" -framerate 25 -start_number $((FIRST + 24)) -i data/render/velmo%d.tga \
    -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr=stats_file=$1.psnr" -f null - ||
    fail "cannot compare $1"
  grep -o 'psnr_avg:[^ ]*' "$1.psnr" | cut -d: -f2 | sed 's/^inf$/99/'
}

for ext in webm mkv; do
  "$VELMO" --writevideo "whole.$ext" "${SWITCHES[@]}" >/dev/null 2>&1 || fail "the whole .$ext export failed"
  for i in 0 1 2; do "$VELMO" --writevideo "joined.$ext" "${SWITCHES[@]}" --chunk $i/3 >/dev/null 2>&1 & done
  for i in 0 1 2; do wait -n || fail "a chunk of the .$ext failed"; done
  [ "$ext" = webm ] && for i in 0 1 2 music; do cp "joined.webm.piece-$i-of-3" "cut.webm.piece-$i-of-3"; done
  "$VELMO" --writevideo "joined.$ext" --join 3 >join.txt 2>&1 || fail "the .$ext join failed: $(cat join.txt)"
  paste <(psnr "joined.$ext") <(psnr "whole.$ext") >"$ext.txt"
  [ "$(wc -l <"$ext.txt")" -eq 72 ] || fail ".$ext: $(wc -l <"$ext.txt") frames compared, not 72"
  for seam in $seams; do
    for n in $((seam - 1)) $seam $((seam + 1)); do
      read -r joined whole < <(sed -n "$((n + 1))p" "$ext.txt")
      echo ".$ext frame $((FIRST + n)): joined $joined dB, whole export $whole dB"
      awk -v j="$joined" -v w="$whole" 'BEGIN{exit !(j >= w - 0.5)}' ||
        fail ".$ext frame $((FIRST + n)) at a seam: $joined dB against the capture, a whole export $whole dB"
    done
  done
  # No frame between the seams is spoilt either.
  awk -v ext="$ext" '{j += $1; w += $2} END{printf ".%s mean: joined %.2f dB, whole export %.2f dB\n", ext, j/NR, w/NR;
                     exit !(j/NR >= w/NR - 0.5)}' "$ext.txt" || fail ".$ext: the joined frames are worse on average"
done

# A piece cut in front of its second frame, its record kept, starts with a frame that needs another.
ffmpeg -loglevel error -i cut.webm.piece-1-of-3 -ss 0.05 -c copy -copyinkf -f webm cut1 && mv cut1 cut.webm.piece-1-of-3 ||
  fail "cannot cut the piece"
"$VELMO" --writevideo cut.webm --join 3 >out.txt 2>err.txt && fail "a piece without a key frame in front was joined"
grep -qF "the piece cut.webm.piece-1-of-3 does not start with a key frame" err.txt || fail "the refusal says: $(cat err.txt)"
echo "join seams ok"
