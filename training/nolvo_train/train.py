"""Trains a GruMini noise network for one mode; checkpoints and resumes.

    OPENBLAS_NUM_THREADS=1 /usr/bin/python3 -m nolvo_train.train --mode vi --run /work/cache/runs/vi

Running the same command again resumes from <run>/ckpt.pt. Batches are made by worker processes
from (seed, batch index), so a resumed run sees the batches it would have seen.
"""
import argparse
import json
import multiprocessing as mp
import os
import queue
import shutil
import time

import numpy as np
import torch

from . import frontend as fe
from .mix import (CLEAN_SHARE, KIND_SHARES, PURE_SHARE, Augment, Corpus,
                  make_batch, parse_kind_shares)
from .model import GruMini

MODES = {
    "vi": dict(geo=fe.VOICE_ISOLATION, telephony=False, speech=lambda c: c["use32"]),
    "tel": dict(geo=fe.TELEPHONY, telephony=True, speech=None),
}


def _set_blas_threads(n):
    """OpenBLAS reads its thread count once, at load; this changes it in a running process.
    The recurrence's small products gain from a few BLAS threads, the batch workers do not."""
    import ctypes
    for name in ("libopenblas.so.0", "libblas.so.3"):
        try:
            getattr(ctypes.CDLL(name), "openblas_set_num_threads")(n)
            return
        except (OSError, AttributeError):
            continue


def _worker(args, wid, nworkers, start, q):
    os.environ["OPENBLAS_NUM_THREADS"] = "1"
    _set_blas_threads(1)
    mode = MODES[args.mode]
    corpus = Corpus(args.data, "train", mode["speech"], args.synth_share, args.remove_dc,
                    parse_kind_shares(args.kind_shares))
    aug = Augment(presence=args.presence, channel_snr=args.channel_snr, breath=args.breath,
                  noise_warp=args.noise_warp, tonal=args.tonal, snr_low=args.snr_low,
                  narrow=args.narrow_share, library_up=args.library_up,
                  library_down=args.library_down, lead_silence=args.lead_silence,
                  start_phase=args.start_phase, pure=args.pure_share,
                  noise_reverse=args.noise_reverse, noise_swell=args.noise_swell,
                  low_rate=args.low_rate_share, noise_eq=args.noise_eq,
                  noise_eq_db=args.noise_eq_db)
    # A trainer stopped by a signal leaves its daemon workers behind, blocked on a full queue
    # with the corpus in memory; they leave once their trainer is gone.
    parent = os.getppid()
    i = start + wid
    while True:
        b = make_batch(corpus, args.seed, i, args.batch, mode["geo"], args.seconds,
                       mode["telephony"], aug)
        while True:
            try:
                q.put((i, b), timeout=5)
                break
            except queue.Full:
                if os.getppid() != parent:
                    q.cancel_join_thread()  # nobody will read what it still holds
                    return
        i += nworkers


def compute_stats(args, geo, telephony, speech):
    corpus = Corpus(args.data, "train", speech)
    feats = []
    for i in range(12):
        b = make_batch(corpus, args.seed + 1000, i, 16, geo, args.seconds, telephony)
        F = geo.features
        live = ~b["hold"]
        feats.append(b["x"][live][:, -F:])  # the newest hop of each stacked input
    f = np.concatenate(feats)
    mu = f.mean(0).astype(np.float32)
    sd = np.maximum(f.std(0), 1e-2).astype(np.float32)
    return mu, sd


def to_torch(b, mu, sd, frame_count):
    x = (b["x"] - np.tile(mu, frame_count)) / np.tile(sd, frame_count)
    return (torch.from_numpy(x.astype(np.float32)), torch.from_numpy(b["hold"]),
            torch.from_numpy(b["bpy"]), torch.from_numpy(b["bps"]), torch.from_numpy(b["bpc"]),
            torch.from_numpy(b["w"]))


def _live(hold, w):
    """Weight of each (clip, hop, band): frozen hops and bands above the speech's cutoff count 0."""
    return (~hold).float().unsqueeze(-1) * w.unsqueeze(1)


def loss_fn(g, hold, bpy, bps, bpc, w, keep=0.0, scale_invariant=False):
    """Band-domain loss on the shipped mask path: the bin mask is m = g^2 (amplitude), so a band's
    cleaned amplitude is m * sqrt(noisy power). Ratio-mask error plus the cleaned band amplitude's
    error relative to the clip's mean noisy amplitude (both are smooth in g; a compressed power
    term was dropped because its gradient grows without bound as m -> 0 and, clipped, stalled
    training). The third term is the clip's signal-to-error ratio in dB (negated) of the cleaned
    spectrum against the clean one, from the band sums of |Y|^2, |S|^2 and Re(Y S*): the error
    the evaluation's figures see, which the per-band terms weigh by band rather than energy.
    Noise-only clips measure the remaining noise against a thousandth of their input.
    `keep` weighs the two per-band errors (1 + keep) times where the mask falls below its target:
    a cut into speech costs more than the same amount of noise left in.
    `scale_invariant` makes the third term, for clips that hold speech, the scale-invariant ratio
    the evaluation scores: the clean spectrum scaled to its best fit first, so that a mask which
    only lowers the speech's level costs nothing there (the band errors still see the level)."""
    live = _live(hold, w)
    m = g * g
    n = live.sum() + 1
    target_m = torch.clamp(torch.sqrt(bps / (bpy + 1e-3)), 0, 1)
    under = 1 + keep * (m < target_m).float()
    mask_err = under * (m - target_m) ** 2
    ay, as_ = torch.sqrt(bpy + 1e-3), torch.sqrt(bps + 1e-3)
    ref = (ay * live).sum(dim=(1, 2), keepdim=True) / (live.sum(dim=(1, 2), keepdim=True) + 1)
    amp_err = under * ((m * ay - as_) / (ref + 1e-3)) ** 2
    err = torch.clamp(m * m * bpy - 2 * m * bpc + bps, min=0)
    e_err, e_ref, e_in = ((live * v).sum(dim=(1, 2)) for v in (err, bps, bpy))
    floor = 1e-3 * e_in + 1e-3
    sdr = 10 * torch.log10((e_err + floor) / (e_ref + floor))
    if scale_invariant:
        speech = e_ref > 1e-4 * e_in
        si = _si_ratio_db(m, live, bpy, bpc, torch.where(speech, e_ref, torch.ones_like(e_ref)))
        sdr = torch.where(speech, si, sdr)
    return (live * amp_err).sum() / n, (live * mask_err).sum() / n, sdr.mean()


def _si_ratio_db(m, live, bpy, bpc, e_ref):
    """Per clip, the scale-invariant error-to-signal ratio in dB of the cleaned spectrum mY
    against the clean S, from band sums: with c = sum m Re(Y S*), p = sum m^2 |Y|^2 and
    s = sum |S|^2, the best-fit target c/s S leaves an error of energy p - c^2/s beside a target
    of c^2/s. Both are taken relative to s (squared energies overflow float32) and floored at a
    thousandth of p, which caps the ratio at -30 dB as the plain one is capped and, unlike a
    fixed floor, leaves it unchanged when the mask is scaled. e_ref must be positive."""
    c = (live * m * bpc).sum(dim=(1, 2)) / e_ref
    p = (live * m * m * bpy).sum(dim=(1, 2)) / e_ref
    floor = 1e-3 * p + 1e-9
    return 10 * torch.log10((torch.clamp(p - c * c, min=0) + floor) / (c * c + floor))


def log_band_err(g, hold, bpy, bps, w, keep=0.0, floor_db=-40.0):
    """Mean squared error, in (10 dB)^2, of the cleaned band powers against the clean ones on a
    log scale floored floor_db below the clip's mean noisy band power. Unlike the amplitude terms
    it weighs quiet bands and pauses as much as loud ones, where the noise left between words is
    heard; the floor keeps its gradient bounded as the mask closes."""
    live = _live(hold, w)
    m = g * g
    mean_in = ((live * bpy).sum(dim=(1, 2), keepdim=True)
               / live.sum(dim=(1, 2), keepdim=True).clamp(min=1))
    eps = mean_in * 10 ** (floor_db / 10) + 1e-6
    d = torch.log10(m * m * bpy + eps) - torch.log10(bps + eps)
    under = 1 + keep * (d < 0).float()
    return (live * under * d * d).sum() / live.sum().clamp(min=1)


def _keep_heap():
    """glibc serves blocks above 128 KiB by mmap and returns them at once; the recurrence
    allocates such blocks every hop (batch x state floats), and the page faults cost more than
    the arithmetic. Keep them on the heap instead."""
    try:
        import ctypes
        libc = ctypes.CDLL("libc.so.6")
        libc.mallopt(-3, 1 << 30)   # M_MMAP_THRESHOLD
        libc.mallopt(-1, 1 << 30)   # M_TRIM_THRESHOLD
        libc.mallopt(-2, 256 << 20)  # M_TOP_PAD
    except OSError:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=MODES, required=True)
    ap.add_argument("--run", required=True)
    ap.add_argument("--data", default="/work/cache/nolvo-data/prepared")
    ap.add_argument("--state", type=int, default=384)
    ap.add_argument("--hidden", type=int, default=256)
    ap.add_argument("--batch", type=int, default=48)
    ap.add_argument("--seconds", type=float, default=3.0)
    ap.add_argument("--lr", type=float, default=1.5e-3)
    ap.add_argument("--steps", type=int, default=6000)
    ap.add_argument("--minutes", type=float, default=1e9, help="stop (with a checkpoint) after")
    ap.add_argument("--stop-at", type=int, default=None,
                    help="stop (with a checkpoint) at this step; the schedule still spans --steps")
    ap.add_argument("--finish", type=int, nargs=2, default=None, metavar=("FROM", "AT"),
                    help="cut the schedule short: from step FROM the learning rate falls on a "
                         "half cosine from its value there to the floor at step AT, where the "
                         "run ends (name the same FROM on every resume)")
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--blas-threads", type=int, default=1,
                    help="OpenBLAS threads of the training process (the workers keep one)")
    ap.add_argument("--seed", type=int, default=1234)
    ap.add_argument("--ckpt-every", type=int, default=50)
    ap.add_argument("--keep-every", type=int, default=0,
                    help="also keep RUN/ckpt_STEP.pt every so many steps (to score them later)")
    ap.add_argument("--init", default=None, help="start a new run from this run's weights")
    ap.add_argument("--warmup", type=int, default=200)
    ap.add_argument("--sdr-weight", type=float, default=0.03,
                    help="weight of the per-clip signal-to-error term (per dB)")
    ap.add_argument("--si-sdr", action="store_true",
                    help="make the per-clip term scale-invariant for clips that hold speech")
    ap.add_argument("--keep-speech", type=float, default=0.0,
                    help="extra weight of band errors that cut below the clean target")
    ap.add_argument("--presence", type=float, default=0.0,
                    help="share of voices given a 2-5 kHz presence boost")
    ap.add_argument("--breath", type=float, default=0.0,
                    help="share of voices given a breathy, voice-following upper-band noise")
    ap.add_argument("--noise-warp", type=float, default=0.0,
                    help="share of recorded noises played 0.7-1.4 times as fast")
    ap.add_argument("--noise-reverse", type=float, default=0.0,
                    help="share of recorded noises played backwards")
    ap.add_argument("--noise-swell", type=float, default=0.0,
                    help="share of recorded noises put under a slow random gain envelope "
                         "(-18..+6 dB)")
    ap.add_argument("--noise-eq", type=float, default=0.3,
                    help="share of recorded noises given a random equalisation")
    ap.add_argument("--noise-eq-db", type=float, default=6.0,
                    help="largest boost or cut of that equalisation, dB")
    ap.add_argument("--tonal", type=float, default=0.0,
                    help="share of noise sources replaced by generated whines, sirens, beeps "
                         "and chirps")
    ap.add_argument("--snr-low", type=float, default=-5.0,
                    help="lowest SNR of the noisy clips in dB (they reach up to 20)")
    ap.add_argument("--channel-snr", type=float, default=0.0,
                    help="share of telephone-line clips whose SNR is set after the line")
    ap.add_argument("--narrow-share", type=float, default=0.45,
                    help="telephone mode: share of clips made 8000 Hz streams (taken from the "
                         "16 kHz telephone-line clips, above 0.65 also from the wide-band ones)")
    ap.add_argument("--library-up", type=float, default=0.0,
                    help="share of the low-rate streams brought up by the library's own "
                         "resampler (libresample) from their own rate: telephone mode's 8000 Hz "
                         "streams (coded at that rate), general-voice mode's 8, 16 and 24 kHz ones")
    ap.add_argument("--low-rate-share", type=float, default=0.15,
                    help="general-voice mode: share of clips made 8, 16 or 24 kHz streams")
    ap.add_argument("--library-down", type=float, default=0.0,
                    help="general-voice mode: share of the wide-band clips made 48000 Hz streams "
                         "brought down by the library's own resampler")
    ap.add_argument("--lead-silence", type=float, default=0.0,
                    help="share of the clips that start with their stream made to begin with up "
                         "to 0.6 s of digital silence")
    ap.add_argument("--start-phase", type=float, default=0.0,
                    help="share of the other clips that start with their stream made to begin "
                         "with less than one hop of digital silence (their first sound anywhere "
                         "in a hop)")
    ap.add_argument("--pure-share", type=float, default=PURE_SHARE,
                    help="share of the speech clips with no noise at all, whose words follow "
                         "digital silence (at most 0.85, so that the nearly clean ones remain)")
    ap.add_argument("--kind-shares", default="",
                    help="weights of the recorded noise kinds, as KIND=SHARE,... over the defaults "
                         "(" + ", ".join(f"{k} {v:.2f}" for k, v in KIND_SHARES.items()) + ")")
    ap.add_argument("--synth-share", type=float, default=0.0,
                    help="share of utterances from the synthetic voices (synth.py), at most 0.15")
    ap.add_argument("--freeze-grown", type=int, default=0,
                    help="when --init grows a narrower network: steps during which only the "
                         "added units learn")
    ap.add_argument("--remove-dc", action="store_true",
                    help="take each utterance's DC offset out before mixing")
    ap.add_argument("--ema", type=float, default=0.0,
                    help="also keep an exponential moving average of the weights with this decay "
                         "per step; kept copies then come with ema_<step>.pt beside them")
    ap.add_argument("--log-weight", type=float, default=0.0,
                    help="weight of the floored log band-power error (log_band_err)")
    args = ap.parse_args()
    if not 0.0 <= args.synth_share <= 0.15:
        ap.error("--synth-share must lie in [0, 0.15]: synthetic speech stays a small share")
    if not 0.0 <= args.narrow_share <= 1.0:
        ap.error("--narrow-share must lie in [0, 1]: it is a share of the telephone clips")
    for name in ("library_up", "library_down", "lead_silence", "start_phase", "noise_reverse",
                 "noise_swell", "low_rate_share", "noise_eq"):
        if not 0.0 <= getattr(args, name) <= 1.0:
            ap.error(f"--{name.replace('_', '-')} is a share: it must lie in [0, 1]")
    if not 0.0 <= args.pure_share <= 1.0 - CLEAN_SHARE:
        ap.error("--pure-share must lie in [0, 0.85]: the nearly clean clips keep their 0.15")
    try:
        parse_kind_shares(args.kind_shares)
    except ValueError as e:
        ap.error(str(e))
    if not 0.0 <= args.noise_eq_db <= 20.0:
        ap.error("--noise-eq-db must lie in [0, 20] dB")
    if not args.snr_low < 20.0:
        ap.error("--snr-low must lie below 20 dB, the top of the noisy clips' SNR range")
    if args.finish and not 0 <= args.finish[0] < args.finish[1]:
        ap.error("--finish FROM AT needs 0 <= FROM < AT")
    if not 0.0 <= args.ema < 1.0:
        ap.error("--ema is a decay per step in [0, 1)")

    _keep_heap()
    torch.set_num_threads(args.threads)
    _set_blas_threads(args.blas_threads)
    torch.manual_seed(args.seed)
    os.makedirs(args.run, exist_ok=True)
    mode = MODES[args.mode]
    geo = mode["geo"]
    F = geo.features
    ckpt_path = f"{args.run}/ckpt.pt"
    log = open(f"{args.run}/train.log", "a")

    def say(msg):
        line = time.strftime("%H:%M:%S ") + msg
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    model = GruMini(F * geo.frame_count, args.state, F, args.hidden)
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    step = 0
    init = torch.load(f"{args.init}/ckpt.pt") if args.init else None
    kept = {}
    ck = None
    if init and any(init["model"][n].shape != p.shape for n, p in model.named_parameters()):
        kept = model.load_narrower(init["model"])     # grow a trained network
    if os.path.exists(ckpt_path):
        ck = torch.load(ckpt_path)
        model.load_state_dict(ck["model"])
        opt.load_state_dict(ck["opt"])
        step = ck["step"]
        mu, sd = np.array(ck["mu"], np.float32), np.array(ck["sd"], np.float32)
        say(f"resumed at step {step}")
    else:
        if init:
            if not kept:
                model.load_state_dict(init["model"])
            mu, sd = np.array(init["mu"], np.float32), np.array(init["sd"], np.float32)
        else:
            mu, sd = compute_stats(args, geo, mode["telephony"], mode["speech"])
        with open(f"{args.run}/norm.json", "w") as f:
            json.dump({"weight_MU": mu.tolist(), "weight_SD": sd.tolist()}, f)
        say(f"new run: {vars(args)}")

    def planned_lr(s):
        warm = min(1.0, (s + 1) / args.warmup)
        return args.lr * warm * 0.5 * (1 + np.cos(np.pi * min(s, args.steps) / args.steps))

    def lr_at(s):
        if not args.finish or s < args.finish[0]:
            return planned_lr(s) + 1e-5
        start, end = args.finish
        # A smooth fall from where the long schedule stands, so the weights settle in the
        # steps left rather than taking a sudden drop in the learning rate.
        part = min(s - start, end - start) / (end - start)
        return planned_lr(start) * 0.5 * (1 + np.cos(np.pi * part)) + 1e-5

    # The averaged weights: checkpoints a few hundred steps apart differ by a few tenths of a dB
    # on held-out speech, and the average over the last ~1 / (1 - decay) steps smooths that out.
    ema = None
    if args.ema > 0.0:
        resumed = ck is not None and "ema" in ck
        ema = dict(ck["ema"]) if resumed else \
            {n: p.detach().clone() for n, p in model.named_parameters()}

    def ema_update():
        with torch.no_grad():
            for n, p in model.named_parameters():
                ema[n].mul_(args.ema).add_(p.detach(), alpha=1.0 - args.ema)

    def save():
        torch.save({"model": model.state_dict(), "opt": opt.state_dict(), "step": step,
                    "mu": mu.tolist(), "sd": sd.tolist(), "args": vars(args),
                    **({"ema": ema} if ema is not None else {})}, ckpt_path + ".tmp")
        os.replace(ckpt_path + ".tmp", ckpt_path)

    def save_ema_copy():
        """The averaged weights in a checkpoint of their own, for export and evaluation."""
        sd_avg = dict(model.state_dict())
        sd_avg.update(ema)
        torch.save({"model": sd_avg, "step": step, "mu": mu.tolist(), "sd": sd.tolist(),
                    "args": vars(args)}, f"{args.run}/ema_{step}.pt")

    # One short queue per worker: batch i comes from worker (i - first) % workers, so the loop
    # reads them in order and no worker can run ahead of the slowest. A shared queue let fast
    # workers pile batches up in memory without bound over a long run.
    first = step
    queues = [mp.Queue(maxsize=2) for _ in range(args.workers)]
    procs = [mp.Process(target=_worker, args=(args, w, args.workers, first, queues[w]),
                        daemon=True)
             for w in range(args.workers)]
    for p in procs:
        p.start()

    # Fixed validation batches from held-out speakers and noise files.
    vcorpus = Corpus(args.data, "val", mode["speech"])
    val = [to_torch(make_batch(vcorpus, 99, i, 16, geo, 4.0, mode["telephony"]), mu, sd,
                    geo.frame_count) for i in range(3)]

    def validate():
        model.eval()
        tot = np.zeros(3)
        with torch.no_grad():
            for x, hold, bpy, bps, bpc, w in val:
                g, _ = model(x, hold)
                terms = loss_fn(g, hold, bpy, bps, bpc, w, args.keep_speech, args.si_sdr)
                tot += [float(v) for v in terms]
        model.train()
        return tot / len(val)

    t0 = time.time()
    acc, acc4, hops, tw = np.zeros(3), 0.0, 0, time.time()
    last = min(args.steps, args.stop_at or args.steps)
    if args.finish:
        last = min(last, args.finish[1])
    while step < last and (time.time() - t0) / 60 < args.minutes:
        i, b = queues[(step - first) % args.workers].get()
        assert i == step, (i, step)
        x, hold, bpy, bps, bpc, w = to_torch(b, mu, sd, geo.frame_count)
        for gr in opt.param_groups:
            gr["lr"] = lr_at(step)
        g, _ = model(x, hold)
        l1, l2, l3 = loss_fn(g, hold, bpy, bps, bpc, w, args.keep_speech, args.si_sdr)
        loss = l1 + l2 + args.sdr_weight * l3
        if args.log_weight > 0:
            l4 = log_band_err(g, hold, bpy, bps, w, args.keep_speech)
            loss = loss + args.log_weight * l4
            acc4 += l4.item()
        opt.zero_grad()
        loss.backward()
        if step < args.freeze_grown:
            # The grown network first learns only in its new units; the trained ones keep
            # their weights (zero gradients leave Adam's steps at zero too).
            for name, p in model.named_parameters():
                if name in kept:
                    p.grad[kept[name]] = 0
        gnorm = torch.nn.utils.clip_grad_norm_(model.parameters(), 5.0)
        opt.step()
        if ema is not None:
            ema_update()
        step += 1
        acc += [l1.item(), l2.item(), l3.item()]
        hops += x.shape[0] * x.shape[1]
        if step % 10 == 0:
            dt = time.time() - tw
            say(f"step {step} loss {acc[0] / 10:.4f} {acc[1] / 10:.4f} {acc[2] / 10:.2f} dB "
                f"lr {lr_at(step):.2e} "
                f"{hops / dt:.0f} hops/s grad {float(gnorm):.2f}"
                + (f" log {acc4 / 10:.3f}" if args.log_weight > 0 else ""))
            acc, acc4, hops, tw = np.zeros(3), 0.0, 0, time.time()
        # The last step of the run is kept too: with --finish it is rarely a round one.
        keep_copy = args.keep_every and (step % args.keep_every == 0 or step == last)
        if keep_copy or step % args.ckpt_every == 0:
            save()
        if keep_copy:
            shutil.copyfile(ckpt_path, f"{args.run}/ckpt_{step}.pt")
            if ema is not None:
                save_ema_copy()
        if step % 200 == 0:
            v = validate()
            say(f"val step {step} loss {v[0]:.4f} {v[1]:.4f} {v[2]:.2f} dB")
    save()
    v = validate()
    say(f"stopped at step {step}; val loss {v[0]:.4f} {v[1]:.4f} {v[2]:.2f} dB")
    for p in procs:
        p.terminate()


if __name__ == "__main__":
    main()
