#!/usr/bin/env bash
# After the noise networks are trained: trains the CSD classifier (if CSD_RUN holds none) on the
# masks of CSD_NC_RUN (default: VI_RUN), exports both packages to training/out with the chosen
# output-bias shifts, checks them against the library's processor (figures through the library:
# tools/eval).
#   training/finalize.sh VI_RUN TEL_RUN CSD_RUN VI_SHIFT TEL_SHIFT [NC_DEV]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vi=$1 tel=$2 csd=$3 vi_shift=$4 tel_shift=$5 nc_dev=${6:-}
export OPENBLAS_NUM_THREADS=1 OMP_WAIT_POLICY=PASSIVE
# the tool may be named relative to where we were called from
if [ -n "$nc_dev" ]; then nc_dev=$(realpath "$nc_dev"); fi
cd "$here"
py=/usr/bin/python3
if [ ! -f "$csd/csd.pt" ]; then
  $py -m nolvo_train.csd --nc-run "${CSD_NC_RUN:-$vi}" --run "$csd" --clips 1200 --epochs 8 --jobs 3 --threads 3
fi
$py -m nolvo_train.export --vi-run "$vi" --csd-run "$csd" --tel-run "$tel" \
  --vi-bias-shift "$vi_shift" --tel-bias-shift "$tel_shift" --out "$here/out" | tee "$here/out/summary.json"
cp "$here/NOTICE" "$here/out/NOTICE"
if [ -n "$nc_dev" ]; then
  $py -m nolvo_train.check_native --mode vi --run "$vi" --nc-dev "$nc_dev"
  $py -m nolvo_train.check_native --mode tel --run "$tel" --nc-dev "$nc_dev"
fi
