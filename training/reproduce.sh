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

# round_seed N DIGIT: the seed of fine-tune run N, <N>5<N's second digit><DIGIT>.
round_seed() { echo "${1}5${1:1:1}$2"; }

# Rounds of a short fine-tune of an averaged network: each round trains four seeds for 200 steps
# at lr 5e-5 (20 warm-up steps) from the mean the round before left, and takes their mean.
#   mean_rounds OPTIONS_ARRAY NAME SEED_DIGIT START "TAG N N N N"...
# trains RUNS/NAME<N> with seed round_seed N SEED_DIGIT, leaves the means in
# RUNS/START<TAG>.
mean_rounds() {
  local -n opts=$1
  local name=$2 digit=$3 start=$4 from=$runs/$4 round tag nums n members
  shift 4
  for round in "$@"; do
    read -r tag nums <<< "$round"
    members=()
    for n in $nums; do
      train "${opts[@]}" --warmup 20 --lr 5e-5 --steps 200 --seed "$(round_seed "$n" "$digit")" --run "$runs/$name$n" --init "$from"
      members+=("$runs/$name$n")
    done
    from=$runs/$start$tag
    $py -m nolvo_train.soup --out "$from" "${members[@]}"
  done
}

# general voice: 512 / 320 from scratch on the final recipe (the per-clip signal-to-error term at
# 0.4, cuts into speech weighed five times, utterances without their DC offsets, a 0.3 share of
# warped noises, batches of 96): lr 1e-3 on a 6000-step cosine schedule whose rest is cut short
# from step 3400 (a half cosine down to the floor at 5000, where the run ends); then a 400-step
# fine-tune at lr 1e-4 that weighs cuts into speech seven times, stopped at step 200. The same
# two runs again with the rest cut short from step 3000 (floor at 4600; the same run up to step
# 3000); the mean of the two fine-tuned networks' weights (vi52) starts the rounds below.
vi_net=(--mode vi --state 512 --hidden 320)
vi_loss=("${vi_net[@]}" --sdr-weight 0.4 --noise-warp 0.3 --remove-dc --batch 96)
vi_ft=(--keep-speech 6.0 --seed 40404 --warmup 50 --lr 1e-4 --steps 400 --stop-at 200)
train "${vi_loss[@]}" --keep-speech 4.0 --run "$runs/vi39" --seed 35351 --warmup 200 --lr 1e-3 --steps 6000 --finish 3400 5000
train "${vi_loss[@]}" "${vi_ft[@]}" --run "$runs/vi40" --init "$runs/vi39"
train "${vi_loss[@]}" --keep-speech 4.0 --run "$runs/vi50" --seed 35351 --warmup 200 --lr 1e-3 --steps 6000 --finish 3000 4600
train "${vi_loss[@]}" "${vi_ft[@]}" --run "$runs/vi51" --init "$runs/vi50"
$py -m nolvo_train.soup --out "$runs/vi52" "$runs/vi40" "$runs/vi51"
# Then two rounds of short fine-tunes of that mean (cuts into speech weighed six times; see
# mean_rounds above), vi52b. A third round lost on two of the three validation draws.
vi_round=("${vi_loss[@]}" --keep-speech 6.0)
mean_rounds vi_round vi 1 vi52 "a 55 56 57 58" "b 59 60 61 62"
# Then one more round (vi52bd) in which half the wide-band clips are 48 kHz streams
# that the library's own resampler brings down to the network's rate, as a host's stream reaches it.
vi_down=("${vi_round[@]}" --library-down 0.5)
mean_rounds vi_down vi 1 vi52b "d 86 87 88 89"
# Then two more rounds in which half of the clips that start with their stream also start behind
# up to 0.6 s of digital silence that ends anywhere in a hop, as a stream that starts muted does
# (vi52bds, then vi52bdt).
vi_start=("${vi_down[@]}" --lead-silence 0.5)
mean_rounds vi_start vi 1 vi52bd "s 90 91 92 93" "t 98 99 100 101"
# Then three more in which the other clips that start with their stream start behind less than a
# hop of silence, so that their first sound falls anywhere in a hop (vi52bdtp, vi52bdtq, then
# vi52bdtr).
vi_phase=("${vi_start[@]}" --start-phase 1.0)
mean_rounds vi_phase vi 1 vi52bdt "p 110 111 112 113" "q 114 115 116 117" "r 118 119 120 121"
# Then one in which music and crowds are a larger part of the recorded noises (music 0.45 and
# crowds 0.20 beside ambience 0.30, effects 0.22 and keyboards 0.04, as weights): vi52bdtrn.
vi_kinds=("${vi_phase[@]}" --kind-shares music=0.45,crowd=0.20)
mean_rounds vi_kinds vi 1 vi52bdtr "n 142 143 144 145"
# Then four in which the 8, 16 and 24 kHz streams come up through the library's own resampler,
# as a host's streams at those rates reach the network, instead of being band-limited by a softer
# filter and rounded at its rate: the first at their usual share of the clips (0.15), two at 0.3
# and the last at 0.5 (vi52bdtrnu, vi52bdtrnuw, vi52bdtrnuwx, then vi52bdtrnuwxy, shipped).
vi_low=("${vi_kinds[@]}" --library-up 1.0)
mean_rounds vi_low vi 1 vi52bdtrn "u 150 151 152 153"
vi_lower=("${vi_low[@]}" --low-rate-share 0.3)
mean_rounds vi_lower vi 1 vi52bdtrnu "w 154 155 156 157"
mean_rounds vi_lower vi 1 vi52bdtrnuw "x 158 159 160 161"
vi_lowest=("${vi_low[@]}" --low-rate-share 0.5)
mean_rounds vi_lowest vi 1 vi52bdtrnuwx "y 162 163 164 165"
# The CSD classifier learned from the masks of an earlier general-voice network, vi18 (512 / 320
# from scratch on an earlier loss; its first session stopped at step 2288 of an 8000-step
# schedule, the rest ran on a 5200-step one, stopped at 4800), trained here for that alone.
vi18=("${vi_net[@]}" --sdr-weight 0.15 --keep-speech 3.0 --run "$runs/vi18" --seed 18181 --warmup 200 --lr 1e-3)
train "${vi18[@]}" --steps 8000 --stop-at 2288
train "${vi18[@]}" --steps 5200 --stop-at 4800

# telephone band: 768 / 480 from scratch on its own loss (speech-keeping weight 2, the floored log
# band-power error, line clips whose SNR is set after the line) with the same DC removal, a quarter
# of the noises warped and batches of 96: lr 1e-3 on the same 6000-step cosine schedule, cut
# short from step 2600 (floor at 4200, the end). The same run again with the rest cut short from
# step 3400 (floor at 5000), stopped at step 4400 (the same run up to step 2600). The mean of the
# two runs' ends (tel63) needs no speech-keeping fine-tune: at this width it keeps the clean speech
# that the narrower networks needed one for.
tel_loss=(--mode tel --state 768 --hidden 480 --sdr-weight 0.15 --log-weight 0.3 --channel-snr 0.5 --remove-dc --noise-warp 0.25 --batch 96 --keep-speech 2.0)
tel_run=("${tel_loss[@]}" --seed 38382 --warmup 200 --lr 1e-3 --steps 6000)
train "${tel_run[@]}" --run "$runs/tel60" --finish 2600 4200
train "${tel_run[@]}" --run "$runs/tel62" --finish 3400 5000 --stop-at 4400
$py -m nolvo_train.soup --out "$runs/tel63" "$runs/tel60" "$runs/tel62"
# Then two rounds of short fine-tunes of that mean on the same loss, as for the general-voice
# network (tel63b), and one more with a quarter of the clips starting behind up to 0.6 s of
# digital silence that ends anywhere in a hop (tel63bs), one with that and cuts into speech
# weighed three times (tel63bsk), one in which the first sound of the other clips that start
# with their stream falls anywhere in a hop and 0.15 of the speech clips (0.06 before) have no
# noise at all, so that their words follow digital silence (tel63bskc), one with music and crowds
# weighed as for the general-voice network (tel63bskcn), and last one in which the per-clip
# signal term is scale-invariant, as the evaluation's SI-SDR is, and weighs 0.4 (tel63bskcni).
# Last, two long warm restarts on the same loss (tel205, then tel209: lr 1.5e-4 after 50 warm-up
# steps on a 1500-step cosine schedule) that keep a moving average of their weights (decay 0.998
# per step). The second starts from the first's average at its end (tel205e), and the shipped
# network is the second's (tel209e).
mean_rounds tel_loss tel 2 tel63 "a 70 71 72 73" "b 74 75 76 77"
tel_start=("${tel_loss[@]}" --lead-silence 0.5)
mean_rounds tel_start tel 2 tel63b "s 98 99 100 101"
# tel_loss holds --keep-speech 2.0; the later value wins.
tel_keep=("${tel_start[@]}" --keep-speech 3.0)
mean_rounds tel_keep tel 2 tel63bs "k 106 107 108 109"
tel_pure=("${tel_keep[@]}" --start-phase 1.0 --pure-share 0.15)
mean_rounds tel_pure tel 2 tel63bsk "c 130 131 132 133"
tel_kinds=("${tel_pure[@]}" --kind-shares music=0.45,crowd=0.20)
mean_rounds tel_kinds tel 2 tel63bskc "n 158 159 160 161"
# tel_loss holds --sdr-weight 0.15; the later value wins.
tel_si=("${tel_kinds[@]}" --si-sdr --sdr-weight 0.4)
mean_rounds tel_si tel 2 tel63bskcn "i 178 179 180 181"
# long_restart N FROM: trains RUNS/telN from RUNS/FROM (seed round_seed N 2, as the rounds),
# leaves its average in RUNS/telNe.
long_restart() {
  local n=$1
  train "${tel_si[@]}" --warmup 50 --lr 1.5e-4 --steps 1500 --ema 0.998 --keep-every 1500 --seed "$(round_seed "$n" 2)" --run "$runs/tel$n" --init "$runs/$2"
  mkdir -p "$runs/tel${n}e"
  cp "$runs/tel$n/ema_1500.pt" "$runs/tel${n}e/ckpt.pt"
}
long_restart 205 tel63bskcni
long_restart 209 tel205e

# The shipped CSD classifier learned from vi18's masks, not the shipped network's.
CSD_NC_RUN="$runs/vi18" bash finalize.sh "$runs/vi52bdtrnuwxy" "$runs/tel209e" "$runs/csd18" "${VI_SHIFT:--0.4375}" "${TEL_SHIFT:--0.34375}" $nc_dev
