#!/usr/bin/env bash
# From a fresh machine to the two built-in packages in training/out: tools, data, every training
# phase of the shipped networks in order (same seeds, learning rates and step counts; the
# telephone phases each warm-started from the one before), the CSD classifier, export and the
# native checks.
#   training/reproduce.sh RUNS [NC_DEV]
# RUNS is a directory for checkpoints (outside the repository). Every phase checkpoints as it goes
# and running the script again resumes where it stopped, so it can be spread over several
# sessions. All phases use today's mixtures and loss; the telephone network's early phases used
# older ones (see README.md), so its replay lands close to the shipped weights, not on them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=$(realpath -m "${1:?usage: reproduce.sh RUNS [NC_DEV]}")
nc_dev=${2:+$(realpath "$2")}
export OPENBLAS_NUM_THREADS=1 OMP_WAIT_POLICY=PASSIVE
cd "$here"
py=/usr/bin/python3

bash setup
bash fetch_data.sh
$py -m nolvo_train.prepare --if-stale

train() { $py -m nolvo_train.train --threads 3 --workers 2 --ckpt-every 20 "$@"; }
tel=(--mode tel --state 256 --hidden 192)

# general voice: 512 / 320 from scratch on the current recipe. Its first session stopped at step
# 2288 of an 8000-step schedule; the rest ran on a 5200-step schedule, stopped at 4800 (the learning
# rate was then 2e-5). The shipped 384 / 256 network before it came from nine phases (README.md).
vi=(--mode vi --state 512 --hidden 320 --run "$runs/vi18" --seed 18181 --warmup 200 --lr 1e-3 --sdr-weight 0.15 --keep-speech 3.0)
train "${vi[@]}" --steps 8000 --stop-at 2288
train "${vi[@]}" --steps 5200 --stop-at 4800

train "${tel[@]}" --run "$runs/tel" --seed 1234 --lr 1.5e-3 --steps 500
train "${tel[@]}" --run "$runs/tel2" --init "$runs/tel" --seed 2345 --warmup 30 --lr 1e-3 --steps 900
train "${tel[@]}" --run "$runs/tel3" --init "$runs/tel2" --seed 4567 --warmup 20 --lr 5e-4 --steps 600 --stop-at 529
train "${tel[@]}" --run "$runs/tel4" --init "$runs/tel3" --seed 4568 --warmup 20 --lr 5e-4 --steps 3500 --stop-at 2872
train "${tel[@]}" --run "$runs/tel5" --init "$runs/tel4" --seed 5051 --warmup 20 --lr 3e-4 --steps 2600 --stop-at 560 --sdr-weight 0.15
train "${tel[@]}" --run "$runs/tel6" --init "$runs/tel5" --seed 6061 --warmup 20 --lr 3e-4 --steps 2600 --sdr-weight 0.15
train "${tel[@]}" --run "$runs/tel7" --init "$runs/tel6" --seed 7071 --warmup 20 --lr 3e-4 --steps 1500 --sdr-weight 0.15 --keep-speech 2.0
train "${tel[@]}" --run "$runs/tel8" --init "$runs/tel7" --seed 8081 --warmup 20 --lr 3e-4 --steps 1100 --sdr-weight 0.15 --keep-speech 2.0
# grown to 384 / 256; only the added units learn
train --mode tel --state 384 --hidden 256 --run "$runs/tel13" --init "$runs/tel8" --seed 13131 --warmup 50 --lr 3e-4 --steps 1600 --sdr-weight 0.15 --keep-speech 2.0 --freeze-grown 100000
train --mode tel --state 384 --hidden 256 --run "$runs/tel15" --init "$runs/tel13" --seed 15151 --warmup 20 --lr 1e-4 --steps 1000 --sdr-weight 0.15 --keep-speech 2.0

bash finalize.sh "$runs/vi18" "$runs/tel15" "$runs/csd18" "${VI_SHIFT:--0.5}" "${TEL_SHIFT:-0.5}" $nc_dev
