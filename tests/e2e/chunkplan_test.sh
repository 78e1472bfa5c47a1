# --chunk-plan prints the cut --chunk makes: two processes print the same plan, and it covers
# the stretch once, on key frames. For stretches of 12k+1, 12k+2 and 12k+11 frames every count
# --chunk accepts renders pieces that hold the printed chunks and join into the stretch's
# frames; one more is refused. A piece cut by another plan is refused by the join.
source "$(dirname "$0")/common.sh"
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"

"$VELMO" --chunk-plan 16 -w 1920 --from 3 --to 150 >a.txt 2>&1 &
"$VELMO" --chunk-plan 16 -w 1920 --from 3 --to 150 >b.txt 2>&1 || fail "the plan failed: $(cat b.txt)"
wait $! || fail "the plan failed: $(cat a.txt)"
cmp -s a.txt b.txt || fail "two processes planned otherwise: $(diff a.txt b.txt)"

# FIRST END COUNT FILE: the plan in FILE has COUNT chunks covering frames FIRST..END-1 once, on key frames.
covers() {
  awk -v first="$1" -v end="$2" -v count="$3" '
    /^--chunk / { split($2, ic, "[/:]"); split($4, f, "-"); n++
                  if (ic[1] != n - 1 || ic[2] != count || f[1] != (n == 1 ? first : next_) || (f[1] - first) % 12 || f[2] < f[1]) bad = 1
                  next_ = f[2] + 1 }
    END { exit !(n == count && next_ == end && !bad) }' "$4"
}
covers 75 3750 16 a.txt || fail "the plan does not cover frames 75-3749 once on key frames: $(cat a.txt)"

SWITCHES=(-w 160 --seed 7 --from 2)
for frames in 25 26 35; do
  to=$(awk -v f=$((50 + frames)) 'BEGIN{printf "%.2f", f * 0.04}')
  most=$(( (frames + 9) / 12 ))
  for n in $(seq 1 "$most"); do
    video=s$frames-$n.mp4
    "$VELMO" --chunk-plan "$n" "${SWITCHES[@]}" --to "$to" >plan.txt 2>&1 || fail "$frames frames in $n: $(cat plan.txt)"
    covers 50 $((50 + frames)) "$n" plan.txt || fail "$frames frames in $n: $(cat plan.txt)"
    for i in $(seq 0 $((n - 1))); do
      "$VELMO" --writevideo "$video" "${SWITCHES[@]}" --to "$to" --chunk "$i/$n" >out.txt 2>&1 ||
        fail "chunk $i/$n of $frames frames failed: $(tail -n 2 out.txt)"
      piece=$(ffprobe -v error -show_entries format_tags=comment -of csv=p=0 "$video".piece-*"$i-of-$n" | grep -o 'piece=[0-9-]*')
      planned=$(awk -v c="$i/$n:" '$2 == c { split($4, f, "-"); print "piece=" f[1] "-" f[2] + 1 }' plan.txt)
      [ "$piece" = "$planned" ] || fail "chunk $i/$n of $frames frames holds $piece, the plan says $planned"
    done
    "$VELMO" --writevideo "$video" "${SWITCHES[@]}" --to "$to" --join "$n" >out.txt 2>&1 ||
      fail "the join of $frames frames in $n failed: $(tail -n 2 out.txt)"
    got=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$video")
    [ "$got" = "$frames" ] || fail "$frames frames in $n chunks joined into $got frames"
  done
  "$VELMO" --writevideo x.mp4 "${SWITCHES[@]}" --to "$to" --chunk "0/$((most + 1))" >out.txt 2>&1 &&
    fail "$frames frames were cut into $((most + 1)) chunks"
  grep -q "so $most chunks at most" out.txt || fail "the refusal of $((most + 1)) chunks: $(cat out.txt)"
done

# The second piece of a render, recorded as cut 12 frames earlier than the plan cuts it.
to=$(awk 'BEGIN{printf "%.2f", 85 * 0.04}')
for i in 0 1; do "$VELMO" --writevideo f.mp4 "${SWITCHES[@]}" --to "$to" --chunk "$i/2" >/dev/null 2>&1 || fail "chunk $i/2 failed"; done
record=$(ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 f.mp4.piece-1-of-2)
forged=$(echo "$record" | awk '{ match($0, /piece=[0-9]+/); print substr($0, 1, RSTART + 5) substr($0, RSTART + 6, RLENGTH - 6) - 12 substr($0, RSTART + RLENGTH) }')
ffmpeg -v error -i f.mp4.piece-1-of-2 -c copy -f mp4 -metadata comment="$forged" forged.mp4 && mv forged.mp4 f.mp4.piece-1-of-2 ||
  fail "the piece could not be rewritten"
"$VELMO" --writevideo f.mp4 "${SWITCHES[@]}" --to "$to" --join 2 >out.txt 2>&1 && fail "a piece of another plan was joined"
grep -q "f.mp4.piece-1-of-2 holds frames .* its worker cut the render by another plan" out.txt ||
  fail "the refusal of a piece of another plan: $(cat out.txt)"
echo "chunk plan ok"
