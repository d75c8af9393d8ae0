#!/usr/bin/env python3
"""The classic scheme's half steps worked along one line of cells, for the figures that
dam_channel_test.cpp holds the classic run to.

The channel of classic.kcf, one cell wide between closed walls (its three rows move alike):
140 cells of 5 m, a flat frictionless bed, 1 m of still water behind a dam at x 200 m and a
dry bed beyond it, steps of 0.5 s. Each step is a U sweep (levels and U implicit along the
line) and a V sweep (U advanced on its own along the line with the level gradient explicit,
then each cell's level from the flows through its U faces), with the wetting and drying of
each half step and the face flags of the overfall rule (factor 0.6, depth ratio 0.5, cell
and side wet/dry depths 2 mm and 1 mm). A face's flow in the U sweep's level solve is the one
flow both its cells book (its depth measured from the mean of their levels), as the program
books it.

    python3 line_reading.py            the run as the classic scheme steps it
    python3 line_reading.py --carry    a face opening at the front takes the velocity of the
                                       open face behind it instead of starting at rest
    python3 line_reading.py --no-limit no overfall limit on a shallow face's depth and slope
    python3 line_reading.py --kappa K  another free overfall factor
"""
import argparse
import math

G = 9.81
DX = 5.0
N = 140
DT = 0.5
HALF = DT / 2
WET_DRY = 0.002
SIDE_WET_DRY = 0.001
DEPTH_RATIO = 0.5
VANISHED = 0.0001


class Line:
    def __init__(self, kappa, carry, limit):
        self.kappa, self.carry, self.limit = kappa, carry, limit
        # cells 1..N (0 and N+1 lie outside), U face j between cells j and j+1
        self.h = [0.0] * (N + 2)
        for j in range(1, N + 1):
            self.h[j] = 1.0 if (j - 0.5) * DX < 200 else 0.0
        self.u = [0.0] * (N + 1)
        self.wet = [1 <= j <= N and self.h[j] > WET_DRY for j in range(N + 2)]
        self.active = self.wet[:]
        self.dry = [1 <= j <= N and not self.wet[j] for j in range(N + 2)]
        self.open = [False] * (N + 1)
        self.upwind = [1.0] * (N + 1)

    def is_open(self, j):
        return 1 <= j <= N - 1 and self.open[j]

    # Cells at or below the wet/dry depth dry; a dry cell wets when it, or a neighbour wet
    # after the drying, stands above it: water spreads a cell a half step at most.
    def wetting_and_drying(self, h):
        for j in range(1, N + 1):
            if self.wet[j] and h[j] <= WET_DRY:
                self.wet[j], self.dry[j], self.active[j] = False, True, False
        was_wet = self.wet[:]
        for j in range(1, N + 1):
            if self.dry[j] and (h[j] > WET_DRY or (was_wet[j + 1] and h[j + 1] > WET_DRY) or
                                (was_wet[j - 1] and h[j - 1] > WET_DRY)):
                self.wet[j], self.dry[j], self.active[j] = True, False, True

    # A U sweep opens the faces towards computed cells, a V sweep keeps the faces it found;
    # either closes a face whose greater depth falls below the side depth over the factor.
    def face_flags(self, h, u_pass):
        for j in range(1, N):
            if not self.active[j]:
                self.open[j], self.upwind[j] = False, 1.0
                continue
            candidate = self.active[j + 1] if u_pass else self.open[j]
            big, small = max(h[j], h[j + 1]), min(h[j], h[j + 1])
            self.open[j] = candidate and SIDE_WET_DRY < self.kappa * big
            q = small / (DEPTH_RATIO * big) if self.open[j] else 1.0
            self.upwind[j] = min(max(q, 0.0), 1.0)

    def limited(self, lo, hi):
        """The two levels of a face, the lower raised on a shallow face, and its depth."""
        big = max(lo, hi)
        if self.limit and (lo + hi) / 2 < self.kappa * big:
            raised = big - 2 * big * (1 - self.kappa)
            return (raised, hi, self.kappa * big) if lo < hi else (lo, raised, self.kappa * big)
        return lo, hi, (lo + hi) / 2

    def u_sweep(self):
        for j in range(1, N):
            if not self.open[j]:
                behind = self.carry and self.is_open(j - 1) and self.u[j - 1] > 0
                self.u[j] = self.u[j - 1] if behind else 0.0
        h0, u0 = self.h[:], self.u[:]
        self.wetting_and_drying(h0)
        self.face_flags(h0, True)
        # Each open face: U_new = (R - g (level gradient)) / P, its advection along the line
        # on the diagonal (upwind beside a blended or a closed neighbour, central between two).
        r, p = [0.0] * (N + 1), [1 / HALF] * (N + 1)
        for j in range(1, N):
            if not self.open[j] or max(h0[j], h0[j + 1]) < VANISHED:
                continue
            u = u0[j]
            mo, po = self.is_open(j - 1), self.is_open(j + 1)
            vm, vp = (u0[j - 1] if mo else 0.0), (u0[j + 1] if po else 0.0)
            if mo and po:
                am, ap = self.upwind[j - 1], self.upwind[j + 1]
                if am < 1 and ap < 1:
                    t = 0.0
                elif ap < 1:
                    t = (1 - ap) * ((u - vm) / DX if u > 0 else 0.0) + ap * (vp - vm) / (2 * DX)
                elif am < 1:
                    t = (1 - am) * (0.0 if u > 0 else (vp - u) / DX) + am * (vp - vm) / (2 * DX)
                else:
                    t = (vp - vm) / (2 * DX)
            elif mo:
                t = (u - vm) / DX if u > 0 else 0.0
            elif po:
                t = 0.0 if u > 0 else (vp - u) / DX
            else:
                t = 0.0
            r[j], p[j] = u / HALF, t + 1 / HALF
        # The level solve: each segment of wet cells joined by open faces, a face's flow
        # a (R - g e (z_r - z_l)/dx) + u0 (z_l + z_r - h_l - h_r)/2 with a = depth / P and e
        # the shallow face's head over its level difference.
        def face(jf):
            if not self.is_open(jf):
                return 0.0, 1.0
            lo, hi = h0[jf], h0[jf + 1]
            big, mean = max(lo, hi), (lo + hi) / 2
            if self.kappa * big < VANISHED:
                return 0.0, 0.0
            if self.limit and mean < self.kappa * big:
                e = 2 * big * (1 - self.kappa) / abs(hi - lo) if abs(hi - lo) > 1e-6 else 1.0
                return self.kappa * big / p[jf], e
            return mean / p[jf], 1.0
        rows = {}
        for o in range(1, N + 1):
            if not self.wet[o]:
                continue
            ar, er = face(o)
            al, el = face(o - 1)
            ur = u0[o] if self.is_open(o) else 0.0
            ul = u0[o - 1] if self.is_open(o - 1) else 0.0
            rl = r[o - 1] if self.is_open(o - 1) and self.active[o - 1] else 0.0
            sub = -G * al * el / DX ** 2 - ul / (2 * DX)
            sup = -G * ar * er / DX ** 2 + ur / (2 * DX)
            diag = G * (ar * er + al * el) / DX ** 2 + (ur - ul) / (2 * DX) + 1 / HALF
            rhs = (h0[o] / HALF - ar * r[o] / DX + al * rl / DX + ur * (h0[o] + h0[o + 1]) / (2 * DX) -
                   ul * (h0[o - 1] + h0[o]) / (2 * DX))
            rows[o] = [sub, diag, sup, rhs]
        h1 = h0[:]
        o = 1
        while o <= N:
            if not self.wet[o]:
                o += 1
                continue
            first = last = o
            while self.is_open(last) and last + 1 <= N and self.wet[last + 1]:
                last += 1
            seg = [rows[k][:] for k in range(first, last + 1)]
            seg[0][1] += seg[0][0]     # no gradient beyond either end
            seg[-1][1] += seg[-1][2]
            for k, z in enumerate(thomas(seg)):
                h1[first + k] = z
            o = last + 1
        u1 = u0[:]
        for j in range(1, N):
            if not self.open[j]:
                u1[j] = 0.0
                continue
            if self.kappa * max(h1[j], h1[j + 1]) < VANISHED:
                self.open[j], u1[j] = False, 0.0
                continue
            lo, hi, _ = self.limited(h1[j], h1[j + 1])
            u1[j] = (r[j] - G * (hi - lo) / DX) / p[j]
        self.h, self.u = h1, u1

    def v_sweep(self):
        h0, u0 = self.h[:], self.u[:]
        self.wetting_and_drying(h0)
        self.face_flags(h0, False)
        # U advanced along the line by its own momentum, the level gradient explicit.
        u1 = u0[:]
        j = 1
        while j <= N - 1:
            if not self.is_open(j):
                j += 1
                continue
            first = last = j
            while self.is_open(last + 1):
                last += 1
            seg = []
            for k in range(first, last + 1):
                t = u0[k]
                a = b = c = 0.0
                mo, po = self.is_open(k - 1), self.is_open(k + 1)
                if mo and po:
                    bm, bp = self.upwind[k - 1], self.upwind[k + 1]
                    if bm < 1 and bp < 1:
                        pass
                    elif bm < 1:
                        a, c = -bm * t / (2 * DX), bm * t / (2 * DX)
                        if t <= 0:
                            b, c = (1 - bm) * (-t / DX), c + (1 - bm) * t / DX
                    elif bp < 1:
                        a, c = -bp * t / (2 * DX), bp * t / (2 * DX)
                        if t > 0:
                            a, b = a + (1 - bp) * (-t / DX), (1 - bp) * t / DX
                    else:
                        a, c = -t / (2 * DX), t / (2 * DX)
                elif mo and t > 0:
                    a, b = -t / DX, t / DX
                elif po and t <= 0:
                    b, c = -t / DX, t / DX
                lo, hi, _ = self.limited(h0[k], h0[k + 1])
                seg.append([a, 1 / HALF + b, c, t / HALF - G * (hi - lo) / DX])
            for k, v in enumerate(thomas(seg)):
                u1[first + k] = v
            j = last + 1
        # Each wet cell's level from its U faces' flows at the start of the half step.
        def depth(a, b):
            return max((a + b) / 2, self.kappa * max(a, b), 0.0)
        h1 = h0[:]
        for o in range(1, N + 1):
            if not self.wet[o]:
                continue
            qr = u0[o] * depth(h0[o], h0[o + 1]) if o <= N - 1 else 0.0
            ql = u0[o - 1] * depth(h0[o - 1], h0[o]) if o >= 2 else 0.0
            h1[o] = h0[o] - HALF * (qr - ql) / DX
        self.h, self.u = h1, u1


def thomas(rows):
    n = len(rows)
    w, r, x = [0.0] * n, [0.0] * n, [0.0] * n
    w[0], r[0] = rows[0][1], rows[0][3] / rows[0][1]
    for k in range(1, n):
        w[k] = rows[k][1] - rows[k - 1][2] * rows[k][0] / w[k - 1]
        r[k] = (rows[k][3] - rows[k][0] * r[k - 1]) / w[k]
    x[-1] = r[-1]
    for k in range(n - 2, -1, -1):
        x[k] = r[k] - rows[k][2] * x[k + 1] / w[k]
    return x


def report(line, t):
    xs = [(j - 0.5) * DX - 200 for j in range(1, N + 1)]
    d = line.h[1:N + 1]
    near = [v for x, v in zip(xs, d) if -20 < x < 20]
    bore = None
    for k in range(40, N - 1):
        if d[k] >= 0.1 > d[k + 1]:
            bore = xs[k] + (d[k] - 0.1) / (d[k] - d[k + 1]) * DX
            break
    c0 = math.sqrt(G)
    print(f"t = {t:4.0f} s: volume {sum(d) * DX:7.2f} m3 a metre of width (200), mean depth over the 40 m "
          f"about the dam {sum(near) / len(near):.3f} m (Ritter about 4/9), 0.1 m deep at "
          f"{bore:.1f} m beyond the dam (Ritter {t * (2 * c0 - 3 * math.sqrt(G * 0.1)):.1f} m)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kappa", type=float, default=0.6)
    ap.add_argument("--carry", action="store_true")
    ap.add_argument("--no-limit", action="store_true")
    a = ap.parse_args()
    line = Line(a.kappa, a.carry, not a.no_limit)
    steps = 0
    for end in (30, 60):
        while steps * DT < end - 1e-9:
            line.u_sweep()
            line.v_sweep()
            steps += 1
        report(line, end)


if __name__ == "__main__":
    main()
