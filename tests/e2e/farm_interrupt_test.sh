# Ctrl-C, pressed on a terminal, on GNU parallel running the README's recipe while both chunks
# render at 3840x1634, where a frame takes about a second: no partial file is left. With the
# recipe's --termseq each chunk stops by itself and says it was cut; with parallel's own, which
# sends SIGKILL 350 ms after the first SIGTERM, sooner than such a chunk can stop, the chunks
# removed their partial files as the SIGTERM came.
source "$(dirname "$0")/common.sh"
command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 77; }
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
link_data "$run"
cd "$run"
PIECES=(out.mp4.piece-0-of-2 out.mp4.piece-1-of-2 out.mp4.piece-music-of-2)

# COMMAND...: runs it on a terminal of its own and presses Ctrl-C there once both chunks write
# their pieces; fails when they end before.
ctrl_c() {
  python3 -c '
import glob, os, pty, sys, time
pid, terminal = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
def ended():
    return os.waitpid(pid, os.WNOHANG)[0] == pid
while not all(glob.glob(p + ".partial-*") for p in ("out.mp4.piece-0-of-2", "out.mp4.piece-1-of-2")):
    if ended(): sys.exit("the chunks ended before both wrote")
    time.sleep(0.01)
os.write(terminal, b"\x03")
while True:   # read, so that parallel never waits to write to the terminal
    try:
        if not os.read(terminal, 4096): break
    except OSError:
        break
os.waitpid(pid, 0)
' "$@"
}

for termseq in "$(readme_termseq)" ""; do
  label=${termseq:-"parallel's own termseq"}
  rm -f chunk*.txt
  ctrl_c parallel --will-cite -j2 $termseq "$VELMO" --writevideo out.mp4 -w 3840 --to 1 --seed 7 --chunk {}/2 '2>' chunk{}.txt ::: 0 1 ||
    fail "$label: $(cat chunk*.txt)"
  for piece in "${PIECES[@]}"; do no_partial "$piece" || fail "$label left $(ls)"; done
  for i in 0 1; do
    cut=$(grep -E "^(Rendering out.mp4.piece-$i-of-2 was cut|The render was cut)" chunk$i.txt)
    if [ -n "$cut" ]; then echo "$label: chunk $i stopped by itself: $cut"
    elif [ -n "$termseq" ]; then fail "$label: chunk $i did not stop by itself: $(cat chunk$i.txt)"
    else echo "$label: chunk $i was killed"
    fi
  done
done
echo "farm interrupt ok"
