# dist/velmo-slurm on a real one-node Slurm cluster when things go wrong: a chunk count the
# stretch cannot hold, a size the format cannot take, a missing folder, a name whose pieces'
# partial files cannot be made submit nothing; when the join's sbatch fails after the array was queued
# (an sbatch in front of the real one fails on its second call), the array is cancelled, or,
# when scancel fails too, its id and the scancel line are printed; the exit status says so.
source "$(dirname "$0")/common.sh"
source "$SOURCE/tests/support/slurm-local.sh"
run=$(mktemp -d)
trap 'slurm_local_stop; rm -rf "$run"' EXIT
slurm_local_start || exit $?
link_data "$run"
cd "$run"
SWITCHES=(-w 160 --to 4 --seed 7)   # 100 frames: 9 chunks at most

jobs_queued() { scontrol -o show jobs 2>/dev/null | grep -c '^JobId='; }

VELMO=$VELMO "$SOURCE/dist/velmo-slurm" out.mp4 10 "${SWITCHES[@]}" >out.txt 2>err.txt &&
  fail "10 chunks of 100 frames were submitted"
grep -qF "Cannot cut 100 frames into 10 chunks" err.txt || fail "the refusal says: $(cat err.txt)"
[ "$(jobs_queued)" -eq 0 ] || fail "jobs were submitted: $(scontrol -o show jobs)"
# So does a size that every task's muxer would refuse, or a folder that is not there.
VELMO=$VELMO "$SOURCE/dist/velmo-slurm" out.mp4 2 -w 30 --to 4 >out.txt 2>err.txt && fail "30x12 into an .mp4 was submitted"
grep -qF "mp4mux takes video/x-h264 pictures of width [ 16," err.txt || fail "the refusal of 30x12 says: $(cat err.txt)"
VELMO=$VELMO "$SOURCE/dist/velmo-slurm" nodir/out.mp4 2 --to 4 >out.txt 2>err.txt && fail "a video into no folder was submitted"
grep -qF "the folder nodir does not exist" err.txt || fail "the refusal of nodir/ says: $(cat err.txt)"
# Or a name whose pieces' partial files the file system refuses, though the name itself is fine.
long=$(printf 'a%.0s' $(seq 236)).mp4
VELMO=$VELMO "$SOURCE/dist/velmo-slurm" "$long" 2 --to 4 >out.txt 2>err.txt && fail "a 240-byte name was submitted"
grep -qF ".piece-0-of-2.partial-" err.txt && grep -qF "(File name too long)." err.txt ||
  fail "the refusal of a 240-byte name says: $(cat err.txt)"
[ "$(jobs_queued)" -eq 0 ] || fail "jobs were submitted: $(scontrol -o show jobs)"

# sbatch's second call fails, as at a per-user job limit; scancel works, or fails too.
real_sbatch=$(command -v sbatch) real_scancel=$(command -v scancel)
mkdir faulty
cat >faulty/sbatch <<EOF
#!/bin/bash
calls=\$(( \$(cat "$run/calls" 2>/dev/null || echo 0) + 1 ))
echo \$calls >"$run/calls"
[ \$calls -ne 2 ] || { echo "sbatch: error: AssocMaxSubmitJobLimit" >&2; exit 1; }
exec "$real_sbatch" "\$@"
EOF
chmod +x faulty/sbatch
for scancel in works fails; do
  rm -f calls
  if [ $scancel = fails ]; then printf '#!/bin/sh\nexit 1\n' >faulty/scancel && chmod +x faulty/scancel; fi
  PATH=$run/faulty:$PATH VELMO=$VELMO "$SOURCE/dist/velmo-slurm" out.mp4 2 "${SWITCHES[@]}" >out.txt 2>err.txt &&
    fail "scancel $scancel: a failed join submission exited with 0"
  [ "$(cat calls)" = 2 ] || fail "scancel $scancel: sbatch was called $(cat calls) times"
  array=$(scontrol -o show jobs | grep ' JobName=velmo-chunks ' | grep -o '^JobId=[0-9]*' | cut -d= -f2 | sort -n | tail -n 1)
  [ -n "$array" ] || fail "scancel $scancel: no array was queued"
  scontrol -o show jobs | grep -q ' JobName=velmo-join ' && fail "scancel $scancel: a join was queued"
  if [ $scancel = works ]; then
    grep -qF "the join could not be submitted, so the chunks (job $array) were cancelled" err.txt ||
      fail "scancel works: the message says: $(cat err.txt)"
  else
    grep -qF "cancel them with: scancel $array" err.txt || fail "scancel fails: the message says: $(cat err.txt)"
    "$real_scancel" "$array"
  fi
  # Cancelled tasks end as CANCELLED, none of them left running.
  state=""
  for _ in $(seq 1 300); do
    state=$(scontrol -o show job "$array" | grep -o ' JobState=[^ ]*' | sort -u | tr -d ' ')
    [ "$state" = JobState=CANCELLED ] && break
    sleep 0.1
  done
  [ "$state" = JobState=CANCELLED ] || fail "scancel $scancel: the array is $state"
done
echo "farm slurm faults ok"
