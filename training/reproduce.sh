#!/usr/bin/env bash
# From a fresh machine to the two built-in packages in training/out: tools, data, the training
# runs of the shipped networks (same seeds, learning rates, schedules and stopping steps), the CSD
# classifier, export and the native checks.
#   training/reproduce.sh RUNS [NC_DEV]
# RUNS is a directory for checkpoints (outside the repository). Every run checkpoints as it goes
# and running the script again resumes where it stopped, so it can be spread over several
# sessions. Both networks are trained from scratch on today's mixtures and loss; batches are a
# function of seed and step, so the replay follows the shipped runs.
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

# Thread and worker counts change no batch, only float rounding.
train() { $py -m nolvo_train.train --threads 2 --blas-threads 4 --workers 3 --ckpt-every 20 "$@"; }

# general voice: 512 / 320 from scratch on the final recipe (the per-clip signal-to-error term at
# 0.4, cuts into speech weighed five times, utterances without their DC offsets, a 0.3 share of
# warped noises, batches of 96): lr 1e-3 on a 6000-step cosine schedule whose rest is cut short
# from step 2600 (a half cosine down to the floor at 4200), stopped at step 4000.
vi_net=(--mode vi --state 512 --hidden 320)
train "${vi_net[@]}" --sdr-weight 0.4 --keep-speech 4.0 --noise-warp 0.3 --remove-dc --run "$runs/vi35" --seed 35351 --warmup 200 --lr 1e-3 --batch 96 --steps 6000 --finish 2600 4200 --stop-at 4000
# The CSD classifier learned from the masks of an earlier general-voice network, vi18 (512 / 320
# from scratch on an earlier loss; its first session stopped at step 2288 of an 8000-step
# schedule, the rest ran on a 5200-step one, stopped at 4800), trained here for that alone.
vi18=("${vi_net[@]}" --sdr-weight 0.15 --keep-speech 3.0 --run "$runs/vi18" --seed 18181 --warmup 200 --lr 1e-3)
train "${vi18[@]}" --steps 8000 --stop-at 2288
train "${vi18[@]}" --steps 5200 --stop-at 4800

# telephone band: 512 / 320 from scratch on the same recipe (speech-keeping weight 2), one
# 4000-step cosine schedule, then a fine-tune that adds the floored log band-power error, stopped
# at step 600 of its 1200, and one on line clips whose SNR is set after the line, stopped at step
# 400 of its 1000: of the checkpoints every 200 steps, the ones that at their shift beat both
# reference suppressors on every metric at 16 and 8 kHz with every clean file within 1 dB; last
# a warm restart of that loss, run to the end of its schedule (tel24). The shipped 384 / 256
# network before it came from ten phases (README.md).
train --mode tel --state 512 --hidden 320 --run "$runs/tel20" --seed 20202 --warmup 200 --lr 1e-3 --sdr-weight 0.15 --keep-speech 2.0 --steps 4000
train --mode tel --state 512 --hidden 320 --run "$runs/tel21" --init "$runs/tel20" --seed 21212 --warmup 20 --lr 2e-4 --sdr-weight 0.15 --keep-speech 2.0 --log-weight 0.3 --steps 1200 --stop-at 600
line_loss=(--mode tel --state 512 --hidden 320 --sdr-weight 0.15 --keep-speech 2.0 --log-weight 0.3 --channel-snr 0.5)
train "${line_loss[@]}" --run "$runs/tel23" --init "$runs/tel21" --seed 23232 --warmup 20 --lr 1.5e-4 --steps 1000 --stop-at 400
# then the same loss again from step 400 of tel23 on a fresh 2000-step cosine schedule (lr 3e-4),
# run to its end.
train "${line_loss[@]}" --run "$runs/tel24" --init "$runs/tel23" --seed 24243 --warmup 50 --lr 3e-4 --steps 2000
# and once more on utterances without their DC offsets (1400 steps, lr 2e-4), to its end.
train "${line_loss[@]}" --run "$runs/tel25" --init "$runs/tel24" --seed 25252 --warmup 50 --lr 2e-4 --remove-dc --steps 1400
# and once more in batches of 96 clips (a 500-step schedule, lr 1.2e-4), stopped at step 400.
train "${line_loss[@]}" --run "$runs/tel29" --init "$runs/tel25" --seed 29292 --warmup 20 --lr 1.2e-4 --remove-dc --batch 96 --steps 500 --stop-at 400

# The shipped CSD classifier learned from vi18's masks, not vi35's.
CSD_NC_RUN="$runs/vi18" bash finalize.sh "$runs/vi35" "$runs/tel29" "$runs/csd18" "${VI_SHIFT:--0.375}" "${TEL_SHIFT:--0.25}" $nc_dev
