"""PyTorch form of the native GruMini network (weight version "PNC_0.0.1").

One hop, x = features (F values), h = state (S values):
    u  = sigmoid(Wg [h; x] + bg)                      gate          "WeightGRU", "BaesGRU"
    r  = (1 - u) * h
    c  = tanh(W0 [r; x] + b0)                         candidate     "WeightLinear"[0]
    h' = u * c + r
    y  = sigmoid(W3 relu(W2 relu(W1 c + b1) + b2) + b3)   head      "WeightLinear"[1..3]
The head reads the candidate c, not h'. Weight matrices are [outputs, inputs] and the state part
comes first in the concatenated inputs, as in the native layout.
"""
import torch
import torch.nn as nn


@torch.jit.script
def _hop(gx, cx, wgh, wch, keep, h):
    """One hop of the recurrence: the gate u, the candidate c and the next state (kept where
    keep is 1)."""
    u = torch.sigmoid(torch.addmm(gx, h, wgh))
    r = (1 - u) * h
    c = torch.tanh(torch.addmm(cx, r, wch))
    hn = u * c + r
    return u, c, hn + keep * (h - hn)


@torch.jit.script
def _recurrence(gx, cx, wgh, wch, keep, h):
    """The sequential part, scripted: a Python loop of small ops costs more than the ops.
    gx, cx: [T, B, S] input parts; wgh, wch: [S, S] transposed state weights; keep: [T, B, 1],
    1 where the state holds. Returns the candidates [T, B, S] and the last state. Inference and
    the autograd reference of _Recurrence."""
    cs = []
    for t in range(gx.shape[0]):
        _, c, h = _hop(gx[t], cx[t], wgh, wch, keep[t], h)
        cs.append(c)
    return torch.stack(cs, 0), h


@torch.jit.script
def _forward_saved(gx, cx, wgh, wch, keep, h):
    """The recurrence without autograd, keeping what the backward pass needs: the state before
    each hop, the gates and the candidates, each [T, B, S]."""
    hs = torch.empty_like(gx)
    us = torch.empty_like(gx)
    cs = torch.empty_like(gx)
    for t in range(gx.shape[0]):
        hs[t] = h
        u, c, h = _hop(gx[t], cx[t], wgh, wch, keep[t], h)
        us[t] = u
        cs[t] = c
    return cs, h, hs, us


@torch.jit.script
def _backward_saved(dcs, dh, wgh, wch, keep, hs, us, cs):
    """Back through the hops; returns the gradients of the gate and candidate pre-activations
    per hop (which are also those of gx and cx), the gated states r and the first state's
    gradient. The weight gradients are one matrix product each over all hops, afterwards."""
    T = dcs.shape[0]
    das = torch.empty_like(dcs)
    dbs = torch.empty_like(dcs)
    rs = (1 - us) * hs
    wg_t = wgh.t()
    wc_t = wch.t()
    for i in range(T):
        t = T - 1 - i
        k = keep[t]
        u, c, hp = us[t], cs[t], hs[t]
        dhn = (1 - k) * dh
        db = (dcs[t] + dhn * u) * (1 - c * c)
        dr = dhn + torch.mm(db, wc_t)
        da = (dhn * c - dr * hp) * u * (1 - u)
        dh = k * dh + dr * (1 - u) + torch.mm(da, wg_t)
        das[t] = da
        dbs[t] = db
    return das, dbs, rs, dh


class _Recurrence(torch.autograd.Function):
    """The recurrence with a hand-written backward pass. Autograd through the per-hop loop builds
    a full-size gradient for every indexed hop and a small weight-gradient product per hop; here
    the weight gradients are one product each over all hops, which halves a training step."""

    @staticmethod
    def forward(ctx, gx, cx, wgh, wch, keep, h):
        with torch.no_grad():
            cs, hT, hs, us = _forward_saved(gx, cx, wgh, wch, keep, h)
        ctx.save_for_backward(wgh, wch, keep, hs, us, cs)
        return cs, hT

    @staticmethod
    def backward(ctx, dcs, dh):
        wgh, wch, keep, hs, us, cs = ctx.saved_tensors
        das, dbs, rs, dh0 = _backward_saved(dcs.contiguous(), dh, wgh, wch, keep, hs, us, cs)
        S = hs.shape[-1]
        dwgh = torch.mm(hs.reshape(-1, S).t(), das.reshape(-1, S))
        dwch = torch.mm(rs.reshape(-1, S).t(), dbs.reshape(-1, S))
        return das, dbs, dwgh, dwch, None, dh0


class GruMini(nn.Module):
    def __init__(self, features, state, outputs, hidden=None):
        super().__init__()
        hidden = hidden or state
        self.features, self.state, self.outputs, self.hidden = features, state, outputs, hidden
        self.gate = nn.Linear(state + features, state)
        self.cand = nn.Linear(state + features, state)
        self.head1 = nn.Linear(state, hidden)
        self.head2 = nn.Linear(hidden, state)
        self.head3 = nn.Linear(state, outputs)
        with torch.no_grad():
            # Start with gates mostly closed so the state carries information from the start.
            self.gate.bias.fill_(-1.0)
            self.head3.bias.fill_(1.0)

    def forward(self, x, hold=None, h=None):
        """x: [B, T, F] normalised inputs; hold: [B, T] bool, hops whose state must not change
        (frozen hops, on which the native cleaner does not run the network). Returns gains
        [B, T, O] and the last state."""
        B, T, _ = x.shape
        S = self.state
        if h is None:
            h = x.new_zeros(B, S)
        if hold is None:
            hold = torch.zeros(B, T, dtype=torch.bool)
        # The input parts of both layers for all hops at once; only the state parts recur.
        xt = x.transpose(0, 1)
        gx = torch.matmul(xt, self.gate.weight[:, S:].t()) + self.gate.bias   # [T, B, S]
        cx = torch.matmul(xt, self.cand.weight[:, S:].t()) + self.cand.bias
        keep = hold.transpose(0, 1).unsqueeze(-1).to(x.dtype)
        wgh = self.gate.weight[:, :S].t().contiguous()
        wch = self.cand.weight[:, :S].t().contiguous()
        if torch.is_grad_enabled():
            c, h = _Recurrence.apply(gx.contiguous(), cx.contiguous(), wgh, wch, keep, h)
        else:
            c, h = _recurrence(gx, cx, wgh, wch, keep, h)
        c = c.transpose(0, 1)
        y = torch.sigmoid(self.head3(torch.relu(self.head2(torch.relu(self.head1(c))))))
        return y, h

    def load_narrower(self, sd, scale=0.1):
        """Start from a trained network with a smaller state and head (state dict `sd`): its
        units keep their weights, the new ones start from this module's own initialisation
        scaled by `scale`, so the wider network first computes almost the same gains and the
        new units grow from there. The state part of the recurrent inputs comes first, so the
        feature columns move right by the added state width. Returns, per parameter, a mask
        that is True where the value came from `sd`."""
        s_old = sd["gate.weight"].shape[0]
        if sd["gate.weight"].shape[1] != s_old + self.features or s_old > self.state:
            raise ValueError("checkpoint is not a narrower GruMini for these features")
        for name, p in self.named_parameters():      # all checked before anything changes
            if any(a > b for a, b in zip(sd[name].shape, p.shape)):
                raise ValueError(f"{name}: {tuple(sd[name].shape)} does not fit {tuple(p.shape)}")
        kept = {}
        with torch.no_grad():
            for name, p in self.named_parameters():
                old = sd[name]
                kept[name] = torch.zeros_like(p, dtype=torch.bool)
                p.mul_(scale)
                if name.endswith("bias") and name.startswith("gate"):
                    p[old.shape[0]:] = -1.0        # new gates start as closed as a fresh network's
                if name in ("gate.weight", "cand.weight"):
                    for dst, src in ((slice(0, s_old), slice(0, s_old)),
                                     (slice(self.state, None), slice(s_old, None))):
                        p[:s_old, dst] = old[:, src]
                        kept[name][:s_old, dst] = True
                else:
                    block = tuple(slice(0, n) for n in old.shape)
                    p[block] = old
                    kept[name][block] = True
        return kept

    def native_weights(self):
        """The tensors of the native weight file, as float32 numpy arrays."""
        def a(t):
            return t.detach().cpu().float().numpy()
        return {
            "WeightGRU": a(self.gate.weight),
            "BaesGRU": a(self.gate.bias),
            "WeightLinear": [a(self.cand.weight), a(self.head1.weight), a(self.head2.weight),
                             a(self.head3.weight)],
            "BaesLinear": [a(self.cand.bias), a(self.head1.bias), a(self.head2.bias),
                           a(self.head3.bias)],
        }


def reference_step(weights, h, x):
    """One native hop in numpy, straight from the weight dictionary (for checks)."""
    import numpy as np

    def sig(v):
        return 1 / (1 + np.exp(-v))
    wg, bg = weights["WeightGRU"], weights["BaesGRU"]
    wl, bl = weights["WeightLinear"], weights["BaesLinear"]
    u = sig(wg @ np.concatenate([h, x]) + bg)
    r = (1 - u) * h
    c = np.tanh(wl[0] @ np.concatenate([r, x]) + bl[0])
    hn = u * c + r
    y = sig(wl[3] @ np.maximum(wl[2] @ np.maximum(wl[1] @ c + bl[1], 0) + bl[2], 0) + bl[3])
    return hn, y
