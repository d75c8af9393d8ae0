// The vectorised open-stencil face and cell routines against the general ones: on a
// grid of ordinary cells they must give the same numbers, bit for bit, for every
// face, whatever the flow direction, wetting, fluxes and options. The fused first
// combine of a fourth-order step against the copies and combine it replaces.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "velix_exports.h"
#include "velix_cell_terms_k.h"
#include "velix_face_momentum_k.h"
#include "velix_passes_k.h"
#include "velix_slab_io.h"
#include "velix_stages.h"
#include "velix_state.h"

namespace {

namespace kern = kivran::velix::kern;
namespace sw = kivran::velix::sw;
using kern::Idx;
using kern::T;
using kivran::velix::Constants;

// Reproducible numbers in [lo, hi) from a linear congruential sequence.
struct Uniform {
  std::uint32_t state;
  explicit Uniform(std::uint32_t seed) : state(seed) {}
  T operator()(T lo, T hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<T>(state >> 8) / static_cast<T>(1u << 24);
  }
};

// A 9 x 11 slab (rows padded to 12) of 5 m by 3 m cells with the given switches; its
// fields are left for the test to size and fill.
kivran::velix::Slab slab_9x11(std::uint32_t switches) {
  kivran::velix::Slab sl;
  sl.k.nx = 9;
  sl.k.ny = 11;
  sl.k.nyPadded = 12;
  sl.k.dx = T(5);
  sl.k.dy = T(3);
  sl.k.switches = switches;
  sl.cells = 9 * 12;
  return sl;
}

// A 12 x 12 grid of ordinary cells with a deterministic jumble of depths (some dry),
// velocities of both signs, zero and non-zero fluxes and viscosities; or (wet) every
// cell wet with fluxes other than zero and a positive viscosity. Each field goes
// on past the grid (its values there stay 0), so that a block's loops may run on to
// whole vectors.
struct Grid {
  static constexpr int kN = 12;
  static constexpr std::size_t kPast = 4 * kern::kVectorLanes + 2 * kN;
  Constants k;
  std::vector<T> zc, h, hy, u, v, phi2, phi4, nut, zu, zv, mnu, mnv;
  std::vector<std::int32_t> a;

  explicit Grid(std::uint32_t seed, bool wet = false) {
    const std::size_t n = static_cast<std::size_t>(kN) * kN;
    for (auto* f : {&zc, &h, &hy, &u, &v, &phi2, &phi4, &nut, &zu, &zv, &mnu, &mnv}) f->assign(n + kPast, T(0));
    a.assign(n + kPast, 0);
    Uniform next(seed);
    k.nx = k.ny = k.nyPadded = kN;
    k.dx = T(5);
    k.dy = T(4);
    k.nutM = T(0.5);
    k.nutC = T(0.05);
    k.weirC1 = T(0.8);
    k.weirC2 = T(0.9);
    k.shearStressH0 = T(0.1);
    k.shearStressH1 = T(0.6);
    for (std::size_t e = 0; e < n; ++e) {
      zc[e] = next(T(0), T(0.5));
      const T d = next(wet ? T(0.6) : T(-1), T(1.5));
      h[e] = hy[e] = d > k.wet ? d : k.dry;  // about two cells in five dry
      u[e] = next(T(-1.5), T(1.5));
      v[e] = next(T(-1.5), T(1.5));
      const T sign = e % 2 == 0 ? T(1) : T(-1);
      if (wet) {
        phi2[e] = sign * next(T(0.1), T(3));
        phi4[e] = -sign * next(T(0.1), T(3));
        nut[e] = next(T(0.01), T(0.2));
      } else {
        phi2[e] = e % 5 == 0 ? T(0) : next(T(-3), T(3));
        phi4[e] = e % 7 == 0 ? T(0) : next(T(-3), T(3));
        nut[e] = e % 6 == 0 ? T(0) : next(T(0), T(0.2));
      }
      mnu[e] = e % 9 == 0 ? T(0) : next(T(0.02), T(0.08));
      mnv[e] = next(T(0.02), T(0.08));
    }
    for (std::size_t e = 0; e + kN + 1 < n; ++e) {
      zu[e] = std::max(zc[e], zc[e + kN]) + next(T(-0.2), T(0.3));
      zv[e] = std::max(zc[e], zc[e + 1]) + next(T(-0.2), T(0.3));
    }
  }

  kern::CellFields cells() const { return {h.data(), hy.data(), zc.data(), nut.data(), nullptr, a.data()}; }

  kern::FaceFields faces(int dir) const {
    const bool x = dir == 0;
    kern::FaceFields f{};
    f.vel = (x ? u : v).data();
    f.other = (x ? v : u).data();
    f.phiN = (x ? phi2 : phi4).data();
    f.phiT = (x ? phi4 : phi2).data();
    f.zF = (x ? zu : zv).data();
    f.mn = (x ? mnu : mnv).data();
    f.sN = x ? kN : 1;
    f.sT = x ? 1 : kN;
    f.dN = x ? k.dx : k.dy;
    f.dT = x ? k.dy : k.dx;
    f.uniformShear = x ? T(0.3) : T(-0.2);
    kern::set_ratios(k, f);
    return f;
  }
};

struct Options {
  std::string name;
  int order;
  std::uint32_t switches;
  T dt;  // a long step makes the friction solve take many passes
};

void PrintTo(const Options& o, std::ostream* os) { *os << o.name; }
std::string option_name(const ::testing::TestParamInfo<Options>& p) { return p.param.name; }

Grid grid_for(std::uint32_t seed, const Options& o, bool wet = false) {
  Grid g(seed, wet);
  g.k.spatialOrder = o.order;
  g.k.switches = o.switches;
  return g;
}

// The cases both face-routine comparisons run.
std::vector<Options> face_options() {
  return {Options{"FirstOrder", 1, 0, T(0.5)}, Options{"SecondOrder", 2, 0, T(0.5)},
          Options{"LongStep", 2, 0, T(60)},
          Options{"DepthAndInertiaOptions", 2, sw::kManningsDepthB | sw::kDryFaceInertiaB, T(2)},
          Options{"ViscosityMethodB", 2, sw::kViscosityB | sw::kManningsDepthB | sw::kDryFaceInertiaB, T(2)},
          Options{"ViscosityMethodBFirstOrder", 1, sw::kViscosityB, T(0.5)}};
}

class OpenStencil : public ::testing::TestWithParam<Options> {};

TEST_P(OpenStencil, MatchesTheGeneralRoutinesBitForBit) {
  const Options& o = GetParam();
  // The jumble, and a wet grid whose blocks all take the routine without per-lane tests.
  for (const auto& [seed, wet] : {std::pair{1u, false}, {7u, false}, {12345u, false}, {3u, true}, {99u, true}}) {
    Grid g = grid_for(seed, o, wet);
    ASSERT_TRUE(kern::open_faces_allowed(g.k));
    const kern::CellFields c = g.cells();
    const int kN = Grid::kN;
    int driven = 0, dry = 0;
    // Both directions, with their surface stress and without it (the stress-free path).
    for (int pass = 0; pass < 4; ++pass) {
      const int dir = pass % 2;
      kern::FaceFields f = g.faces(dir);
      if (pass >= 2) f.uniformShear = T(0);
      // Row by row, the upwind values shared across rows carried from each row to the
      // next, as the stage carries them up a block column; the loops run on to whole
      // vectors, over the cells past the row, and the carried values of the cells past
      // the block stay as they were.
      T row[kern::kFaceBlock];
      std::fill_n(row, kern::kFaceBlock, T(-7));
      for (int i = 2; i <= kN - 3; ++i) {
        const Idx e0 = 2 + i * kN;
        const int n = kN - 4, np = kern::whole_vectors(n);
        kern::DriveBlock block;
        std::fill_n(block.formLoss, kern::kFaceBlock, T(0));
        const bool full = kivran::velix::pass::full_block(g.h.data(), g.nut.data(), g.phi2.data(),
                                                          g.phi4.data(), e0, kN, np, g.k.wet);
        ASSERT_EQ(full, wet) << "row " << i;
        kern::open_block_momentum(g.k, c, f, e0, n, np, o.dt, block, row, i > 2, full);
        for (int q = n; q < kern::kFaceBlock; ++q) ASSERT_EQ(row[q], T(-7)) << "carried lane " << q;
        kern::dry_rates(block, n, np, o.dt);
        T rates[kern::kFaceBlock];
        kern::block_friction(g.k, block, n, np, np, o.dt, rates);
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          T rate = 0;
          kern::FaceDrive d{};
          const kern::FaceState state = kern::face_momentum(g.k, c, f, e, o.dt, T(0), &rate, &d);
          ASSERT_NE(state, kern::kSkipped);
          if (state == kern::kDriven) {
            ++driven;
            rate = kern::face_friction(g.k, d, o.dt);
          } else {
            ++dry;
          }
          EXPECT_EQ(block.wet[q], state == kern::kDriven ? T(1) : T(0)) << "face " << e << " dir " << dir;
          EXPECT_EQ(rates[q], rate) << "face " << e << " dir " << dir << " seed " << seed;
          EXPECT_EQ(kern::face_flux_selects(g.k, c, f, e), kern::face_flux(g.k, c, f, e))
              << "flux " << e << " dir " << dir << " seed " << seed;
          EXPECT_EQ(kern::face_flux_selects<true>(g.k, c, f, e), kern::face_flux(g.k, c, f, e))
              << "open flux " << e << " dir " << dir << " seed " << seed;
        }
      }
    }
    // The jumble must exercise both outcomes.
    EXPECT_GT(driven, 50);
    if (!wet) {
      EXPECT_GT(dry, 5);
    }

    const kern::NutFields nf{g.hy.data(),  g.u.data(), g.v.data(), g.mnu.data(),
                             g.mnv.data(), nullptr,    nullptr,    g.a.data()};
    for (int i = 2; i <= kN - 3; ++i)
      for (int j = 2; j <= kN - 3; ++j) {
        const Idx e = j + i * kN;
        EXPECT_EQ(kern::cell_nut_selects(g.k, g.hy.data(), g.u.data(), g.v.data(), g.a.data(), e, kN),
                  kern::cell_nut(g.k, nf, e, kN))
            << "cell " << e;
        EXPECT_EQ(kern::cell_nut_selects<true>(g.k, g.hy.data(), g.u.data(), g.v.data(), g.a.data(), e, kN),
                  kern::cell_nut(g.k, nf, e, kN))
            << "open cell " << e;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Options, OpenStencil, ::testing::ValuesIn(face_options()), option_name);

// Faces beside sealed cells (walls, islands, the edge of the active area): the vector
// routine for stencils of ordinary and sealed cells gives what the general routine
// gives, bit for bit, including which faces it leaves alone, on a grid with sealed
// cells scattered at random and a sealed strip along two edges, in both directions,
// with and without the surface stress, over a whole row and part of one.
class SealedStencil : public ::testing::TestWithParam<Options> {};

TEST_P(SealedStencil, MatchesTheGeneralRoutineBitForBit) {
  const Options& o = GetParam();
  for (std::uint32_t seed : {3u, 11u, 4242u}) {
    Grid g = grid_for(seed, o);
    const int kN = Grid::kN;
    Uniform pick(seed + 1);
    for (int i = 0; i < kN; ++i)
      for (int j = 0; j < kN; ++j)
        if (i < 2 || j >= kN - 2 || pick(T(0), T(1)) < T(0.25)) g.a[static_cast<std::size_t>(j + i * kN)] = 255;
    const kern::CellFields c = g.cells();
    int driven = 0, dry = 0, skipped = 0;
    for (int pass = 0; pass < 4; ++pass) {
      const int dir = pass % 2;
      kern::FaceFields f = g.faces(dir);
      if (pass >= 2) f.uniformShear = T(0);
      for (int i = 2; i <= kN - 3; ++i) {
        const Idx e0 = 2 + i * kN;
        const int n = kN - 4;
        const int lo = i % 2, hi = n - i % 3;  // part rows as well as whole ones
        kern::DriveBlock block;
        std::fill_n(block.formLoss, kern::kFaceBlock, T(0));
        std::fill_n(block.wet, kern::kFaceBlock, T(0));
        T computed[kern::kFaceBlock] = {};
        kern::sealed_block_momentum(g.k, c, f, e0, lo, hi, o.dt, block, computed);
        T rates[kern::kFaceBlock];
        kern::block_friction(g.k, block, n, n, n, o.dt, rates);
        for (int q = lo; q < hi; ++q) {
          const Idx e = e0 + q;
          T rate = 0;
          kern::FaceDrive d{};
          const kern::FaceState state = kern::face_momentum(g.k, c, f, e, o.dt, T(0), &rate, &d);
          ASSERT_EQ(computed[q], state != kern::kSkipped ? T(1) : T(0)) << "face " << e << " dir " << dir;
          if (state == kern::kSkipped) {
            ++skipped;
            continue;
          }
          if (state == kern::kDriven) {
            ++driven;
            rate = kern::face_friction(g.k, d, o.dt);
          } else {
            ++dry;
          }
          EXPECT_EQ(block.wet[q], state == kern::kDriven ? T(1) : T(0)) << "face " << e << " dir " << dir;
          EXPECT_EQ(rates[q], rate) << "face " << e << " dir " << dir << " seed " << seed;
        }
      }
    }
    EXPECT_GT(driven, 20);
    EXPECT_GT(dry, 5);
    EXPECT_GT(skipped, 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Options, SealedStencil, ::testing::ValuesIn(face_options()), option_name);

// The flux and viscosity routines that vectorise over whole blocks test the codes
// themselves: beside sealed and boundary cells in any arrangement they give what the
// general routines give, bit for bit, including the faces that carry nothing (a
// sealed or boundary pair, a sealed side) and the upwind depths a sealed cell beyond a
// face lends its neighbour. Codes carry bits above the low byte, as stored codes do.
class CodedStencil : public ::testing::TestWithParam<Options> {};

TEST_P(CodedStencil, FluxesAndViscositiesMatchTheGeneralRoutines) {
  const Options& o = GetParam();
  const std::int32_t codes[] = {0, 0, 0, 255, 255, 3, 252, 0x100 | 0, 0x200 | 255};
  int flowing = 0, sealedBeyond = 0, fromBoundary = 0, nuts = 0;
  for (std::uint32_t seed : {5u, 99u, 2024u}) {
    Grid g = grid_for(seed, o);
    const int kN = Grid::kN;
    Uniform pick(seed + 3);
    for (std::int32_t& w : g.a) w = codes[static_cast<int>(pick(T(0), T(9)))];
    const kern::CellFields c = g.cells();
    const kern::NutFields nf{g.hy.data(),  g.u.data(), g.v.data(), g.mnu.data(),
                             g.mnv.data(), nullptr,    nullptr,    g.a.data()};
    for (int dir = 0; dir < 2; ++dir) {
      const kern::FaceFields f = g.faces(dir);
      for (int i = 2; i <= kN - 3; ++i)
        for (int j = 2; j <= kN - 3; ++j) {
          const Idx e = j + i * kN;
          const T general = kern::face_flux(g.k, c, f, e);
          EXPECT_EQ(kern::face_flux_selects(g.k, c, f, e), general)
              << "flux " << e << " dir " << dir << " seed " << seed;
          if (general == T(0)) continue;
          ++flowing;
          const int a0 = kern::code(g.a[static_cast<std::size_t>(e - f.sN)]);
          const int a3 = kern::code(g.a[static_cast<std::size_t>(e + 2 * f.sN)]);
          sealedBeyond += (a0 == 255 || a3 == 255) ? 1 : 0;
          fromBoundary += kern::is_boundary_code(kern::code(g.a[static_cast<std::size_t>(e)])) ? 1 : 0;
        }
    }
    for (int i = 2; i <= kN - 3; ++i)
      for (int j = 2; j <= kN - 3; ++j) {
        const Idx e = j + i * kN;
        if (kern::code(g.a[static_cast<std::size_t>(e)]) != 0) continue;
        ++nuts;
        EXPECT_EQ(kern::cell_nut_selects(g.k, g.hy.data(), g.u.data(), g.v.data(), g.a.data(), e, kN),
                  kern::cell_nut(g.k, nf, e, kN))
            << "cell " << e << " seed " << seed;
      }
  }
  // The jumble must reach the code-dependent outcomes.
  EXPECT_GT(flowing, 30);
  EXPECT_GT(sealedBeyond, 5);
  EXPECT_GT(fromBoundary, 3);
  EXPECT_GT(nuts, 50);
}

INSTANTIATE_TEST_SUITE_P(Options, CodedStencil, ::testing::ValuesIn(face_options()), option_name);

// Wu's and Prandtl's viscosities as vector selects, given the depth's root, give what
// the routine a cell at a time gives, bit for bit, beside sealed and boundary cells in
// any arrangement, with faces of no roughness and n above Wu's upper limit, and
// Prandtl's production of k too; in the open form where the four neighbours are
// ordinary.
TEST(MixingViscosity, SelectsMatchTheGeneralRoutine) {
  const std::int32_t codes[] = {0, 0, 0, 0, 255, 3, 0x100 | 0, 0x200 | 255};
  int wet = 0, open = 0;
  for (const int model : {1, 2})
    for (std::uint32_t seed : {7u, 31u, 404u}) {
      SCOPED_TRACE(testing::Message() << "formulation " << model << " seed " << seed);
      Grid g(seed);
      g.k.turbulenceModel = model;
      g.k.nutM = T(7);
      g.k.nutC = T(0.4);
      g.k.sqrtg = std::sqrt(T(9.81));
      g.k.nUnitsFactor = T(1);
      g.k.WuManningsLimit = T(0.06);
      const int kN = Grid::kN;
      Uniform pick(seed + 11);
      for (std::int32_t& w : g.a) w = codes[static_cast<int>(pick(T(0), T(8)))];
      std::vector<T> Lm(g.hy.size()), Ck(g.hy.size()), pkWant(g.hy.size(), T(-1)), pkGot(g.hy.size(), T(-1));
      for (std::size_t e = 0; e < Lm.size(); ++e) {
        Lm[e] = pick(T(0), T(2));
        Ck[e] = e % 5 == 0 ? T(0) : pick(T(0), T(0.3));
      }
      kern::NutFields nf{g.hy.data(), g.u.data(), g.v.data(), g.mnu.data(), g.mnv.data(),
                         Lm.data(),   Ck.data(),  g.a.data(), pkWant.data()};
      for (int i = 2; i <= kN - 3; ++i)
        for (int j = 2; j <= kN - 3; ++j) {
          const Idx e = j + i * kN;
          if (kern::code(g.a[static_cast<std::size_t>(e)]) != 0) continue;
          const T d = g.hy[static_cast<std::size_t>(e)];
          const T root = d < g.k.wet ? T(1) : kern::depth_root6(d);
          const T want = kern::cell_nut(g.k, nf, e, kN);
          T pk = T(-1);
          const T got = model == 1 ? kern::cell_nut_mixing_selects<false, 1>(g.k, nf, e, kN, root, &pk)
                                   : kern::cell_nut_mixing_selects<false, 2>(g.k, nf, e, kN, root, &pk);
          EXPECT_EQ(got, want) << "cell " << e;
          if (model == 2 && !(d < g.k.wet)) {
            EXPECT_EQ(pk, pkWant[static_cast<std::size_t>(e)]) << "cell " << e;
          }
          wet += d < g.k.wet ? 0 : 1;
          bool ordinary = true;
          for (const Idx n : {e - 1, e + 1, e - kN, e + kN})
            ordinary &= kern::code(g.a[static_cast<std::size_t>(n)]) == 0;
          if (!ordinary) continue;
          ++open;
          const T openGot = model == 1 ? kern::cell_nut_mixing_selects<true, 1>(g.k, nf, e, kN, root, &pk)
                                       : kern::cell_nut_mixing_selects<true, 2>(g.k, nf, e, kN, root, &pk);
          EXPECT_EQ(openGot, want) << "open cell " << e;
        }
    }
  EXPECT_GT(wet, 100);
  EXPECT_GT(open, 10);
}

// A block of driven faces whose friction solves settle after different numbers of
// passes, beside dry lanes, gives each lane what the single-face solve gives: for a
// lone lane, part blocks within one group of lanes and across three, and a full block
// (the lanes past n in the last group take part in the passes, and a group of lanes
// that settles at once is left out of the later passes). Lanes past n up to whole
// vectors hold what a loop over the cells past a block leaves there (here values no
// face has), and their rates keep what they held.
TEST(BlockFriction, EachLaneMatchesTheSingleFaceSolve) {
  Constants k;
  const T dt = T(30);
  for (int n : {1, 13, 40, kern::kFaceBlock}) {
    kern::DriveBlock b;
    std::fill_n(b.formLoss, kern::kFaceBlock, T(0));
    for (int q = 0; q < n; ++q) {
      b.P[q] = T(0.02) * static_cast<T>(q % 13 - 6);
      b.vbar[q] = T(0.1) * static_cast<T>(q % 4);
      b.n[q] = q % 5 == 0 ? T(0) : T(0.01) * static_cast<T>(q % 17);
      b.dF[q] = T(0.05) + T(0.2) * static_cast<T>(q % 11);
      b.uF[q] = T(0.3) * static_cast<T>(q % 3) - T(0.2);
      b.formLoss[q] = q % 9 == 4 ? T(0.05) : T(0);
      b.wet[q] = q % 6 == 5 ? T(0) : T(1);
      b.dryRate[q] = T(-0.4) * b.uF[q] / dt;
    }
    if (n == 1) {  // a lone driven lane with friction, which needs passes
      b.n[0] = T(0.03);
      b.P[0] = T(0.3);
    }
    if (n == kern::kFaceBlock) {
      // The first sixteen lanes settle at once (no friction) and the last sixteen need
      // many passes (a strong drive over a rough shallow face): the passes leave out a
      // settled group of lanes while the others go on.
      for (int q = 0; q < 16; ++q) b.n[q] = T(0);
      for (int q = n - 16; q < n; ++q) {
        b.wet[q] = T(1);
        b.n[q] = T(0.08);
        b.dF[q] = T(0.02) + T(0.01) * static_cast<T>(q - (n - 16));
        b.P[q] = T(0.5);
      }
    }
    const int np = kern::whole_vectors(n);
    for (int q = n; q < np; ++q) {
      b.P[q] = b.dF[q] = T(NAN);
      b.vbar[q] = b.n[q] = T(1e30);
      b.uF[q] = T(-INFINITY);
      b.formLoss[q] = T(0);
      b.wet[q] = T(1);
    }
    T rates[kern::kFaceBlock];
    std::fill_n(rates, kern::kFaceBlock, T(5));
    kern::block_friction(k, b, n, np, np, dt, rates);
    for (int q = 0; q < n; ++q) {
      const kern::FaceDrive d{b.P[q], b.vbar[q], b.n[q], b.dF[q], b.uF[q], b.formLoss[q], T(1), T(1)};
      const T expected = b.wet[q] != T(0) ? kern::face_friction(k, d, dt) : b.dryRate[q];
      EXPECT_EQ(rates[q], expected) << "lane " << q << " of " << n;
    }
    for (int q = n; q < kern::kFaceBlock; ++q) EXPECT_EQ(rates[q], T(5)) << "lane " << q << " past " << n;
  }
}

// The Manning factor's d^(-4/3) without a division: within a few units in the last
// place of the power over the depths a face can have (a film to a deep channel, across
// the first guess's exponent and mantissa seams), +inf for a depth that is not
// positive (no finite friction), and a hand-checked value.
// The depths' roots of the Wu viscosity's friction velocity, as a vector loop, against
// the C library's power: every 11th single of the range the loop takes itself (more
// than twenty million, every binade), the singles next to its ends and to powers of 2,
// and the values it leaves to the library (zero, negatives, subnormals, the infinities,
// a NaN, the range's outside).
TEST(DepthRoots, MatchTheLibraryPowerBitForBit) {
  std::vector<T> x;
  const std::uint32_t lo = std::bit_cast<std::uint32_t>(0x1p-16f), hi = std::bit_cast<std::uint32_t>(0x1p16f);
  for (std::uint32_t b = lo; b <= hi; b += 11) x.push_back(static_cast<T>(std::bit_cast<float>(b)));
  for (int e = -18; e <= 18; ++e)
    for (int d = -2; d <= 2; ++d) x.push_back(static_cast<T>(std::bit_cast<float>(
                                      static_cast<std::uint32_t>(std::bit_cast<std::int32_t>(std::ldexp(1.0f, e)) + d))));
  for (const float v : {0.0f, -0.0f, -1.0f, 1e-40f, 1e-45f, 0.002f, 0.0019999f, 1.0f, 3e38f,
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()})
    x.push_back(static_cast<T>(v));
  // An odd count: the last chunk is short.
  if (x.size() % 2 == 0) x.push_back(T(0.5));
  std::vector<double> xd(x.size()), out(x.size());
  for (std::size_t q = 0; q < x.size(); ++q) xd[q] = static_cast<double>(static_cast<float>(x[q]));
  kivran::velix::depth_roots6(xd.data(), out.data(), static_cast<int>(x.size()));
  std::size_t wrong = 0, firstWrong = x.size();
  for (std::size_t q = 0; q < x.size(); ++q) {
    const T want = kern::depth_root6(x[q]);
    const bool same = std::isnan(want) ? std::isnan(out[q])
                                       : std::bit_cast<std::uint64_t>(static_cast<double>(want)) ==
                                             std::bit_cast<std::uint64_t>(out[q]);
    if (!same && wrong++ == 0) firstWrong = q;
  }
  EXPECT_EQ(wrong, 0u) << "first at x = " << (firstWrong < x.size() ? x[firstWrong] : T(0));
}

TEST(FrictionDepthPower, MatchesThePowerToAFewUnitsInTheLastPlace) {
  constexpr long double eps = std::numeric_limits<T>::epsilon();
  long double worst = 0;
  for (long double d = 1e-7L; d < 1e5L; d *= 1.0137L) {
    for (long double x : {d, std::nextafter(static_cast<T>(d), T(0)) + 0.0L}) {
      const T t = static_cast<T>(x);
      const long double exact = std::pow(static_cast<long double>(t), -4.0L / 3.0L);
      worst = std::max(worst, std::fabs(kern::inv_depth_4_3(t) / exact - 1.0L) / eps);
    }
  }
  for (int e = -20; e <= 16; ++e) {  // exact powers of two: the guess's seams
    const T t = std::ldexp(T(1), e);
    const long double exact = std::pow(static_cast<long double>(t), -4.0L / 3.0L);
    worst = std::max(worst, std::fabs(kern::inv_depth_4_3(t) / exact - 1.0L) / eps);
  }
  EXPECT_LE(worst, 8.0L);
  EXPECT_EQ(kern::inv_depth_4_3(T(8)), T(0.0625));  // 8^(-4/3) = 1/16, exactly
  for (T d : {T(0), -T(0), T(-0.5), std::numeric_limits<T>::quiet_NaN()})
    EXPECT_EQ(kern::inv_depth_4_3(d), std::numeric_limits<T>::infinity()) << d;
}

// The first fourth-order combine takes the step-start copies itself: on a 5 x 7 slab
// (padded rows of 8) with sealed cells, dry and wet depths and values in the padding,
// every field, the copies and hy included, equals the copies followed by the
// general combine, bit for bit.
TEST(FirstCombine, EqualsCopiesThenCombine) {
  using kivran::velix::Fields3;
  using kivran::velix::Slab;
  auto make = [] {
    Slab sl;
    sl.k.nx = 5;
    sl.k.ny = 7;
    sl.k.nyPadded = 8;
    sl.cells = 5 * 8;
    Uniform next(7);
    for (auto* f : {&sl.h, &sl.u, &sl.v, &sl.hDot, &sl.uDot, &sl.vDot, &sl.h0, &sl.u0, &sl.v0, &sl.h_, &sl.u_,
                    &sl.v_, &sl.hy}) {
      f->resize(sl.cells);
      for (T& x : *f) x = next(T(-1), T(1));
    }
    for (T& x : sl.h) x = x < T(-0.5) ? T(0) : T(0.001) * (x + T(1));  // dry, below and above the wet depth
    sl.a.assign(sl.cells, 0);
    for (std::size_t e = 0; e < sl.cells; e += 3) sl.a[e] = 255;
    sl.a[9] = 0x103;  // a boundary code with flags above the low byte
    return sl;
  };
  Slab want = make(), got = make();
  const T c1 = T(0.7) / T(6), c2 = T(0.35);
  for (auto [to, from] : {std::pair{&want.h0, &want.h},
                          {&want.u0, &want.u},
                          {&want.v0, &want.v},
                          {&want.h_, &want.h},
                          {&want.u_, &want.u},
                          {&want.v_, &want.v}})
    *to = *from;
  kivran::velix::stage_combine_rk(want, {&want.h_, &want.u_, &want.v_}, c1, {&want.h, &want.u, &want.v},
                                  {&want.h0, &want.u0, &want.v0}, c2, true);
  kivran::velix::stage_combine_rk_start(got, {&got.h_, &got.u_, &got.v_}, c1, {&got.h, &got.u, &got.v},
                                        {&got.h0, &got.u0, &got.v0}, c2);
  const std::pair<const char*, kivran::velix::RealField Slab::*> fields[] = {
      {"h", &Slab::h},   {"u", &Slab::u},   {"v", &Slab::v},   {"h0", &Slab::h0}, {"u0", &Slab::u0},
      {"v0", &Slab::v0}, {"h_", &Slab::h_}, {"u_", &Slab::u_}, {"v_", &Slab::v_}, {"hy", &Slab::hy}};
  for (const auto& [name, f] : fields)
    for (std::size_t e = 0; e < want.cells; ++e) EXPECT_EQ((got.*f)[e], (want.*f)[e]) << name << " at " << e;
}

}  // namespace

// The cells' rates and volume sums come from a vector loop of selects, the sums of the
// few cells with a volume added after it in column order; the loop that goes cell by
// cell gives the same. On a 9 x 11 slab (padded rows of 12) with sealed, boundary and HX
// cells, wet, dry and negative depths, rain and inflow of both signs, the two give the
// same rates and the same sums of every kind, bit for bit, for every combination of
// infiltration, area factors and point sources, and leave other cells alone; without
// sums, the rates are the same too.
TEST(DerivativeCells, VectorLoopMatchesTheSummingLoop) {
  using kivran::velix::Slab;
  namespace sw = kivran::velix::sw;
  constexpr int kinds = kivran::velix::kFlowKinds;
  for (std::uint32_t switches : {0u, sw::kInfiltration, sw::kAreaWidthLoss, sw::kSx,
                                 sw::kInfiltration | sw::kAreaWidthLoss | sw::kSx}) {
    SCOPED_TRACE(switches);
    auto make = [switches] {
      Slab sl = slab_9x11(switches);
      sl.k.wet = T(0.002);
      Uniform next(11);
      for (auto* f : {&sl.hy, &sl.phi2, &sl.phi4, &sl.rf, &sl.sa, &sl.sx, &sl.ir, &sl.areaFactor, &sl.hDot}) {
        f->resize(sl.cells);
        for (T& x : *f) x = next(T(-1), T(1));
      }
      for (T& x : sl.hy) x = x < T(-0.3) ? T(0.001) : x;  // below the wet depth, negative, wet
      for (T& x : sl.areaFactor) x = T(0.2) + std::fabs(x);
      for (std::size_t e = 0; e < sl.cells; e += 4) sl.sa[e] = T(0);
      sl.a.assign(sl.cells, 0);
      for (std::size_t e = 0; e < sl.cells; e += 7) sl.a[e] = 255;
      sl.a[30] = 0x102;  // a boundary cell: its rate is left alone, its net flux booked
      sl.a[41] = 253;    // HX cells: their net flux booked apart
      sl.a[52] = 254;
      return sl;
    };
    std::vector<double> summedFlows(static_cast<std::size_t>(9) * kinds, 0.0), vectorFlows = summedFlows;
    Slab summed = make(), vector = make(), bare = make();
    kivran::velix::set_vector_accounts(false);
    kivran::velix::stage_derivative_cells(summed, 0, summed.k.nx, 0.5, summedFlows.data());
    kivran::velix::set_vector_accounts(true);
    kivran::velix::stage_derivative_cells(vector, 0, vector.k.nx, 0.5, vectorFlows.data());
    kivran::velix::stage_derivative_cells(bare, 0, bare.k.nx, 0.0, nullptr);
    for (std::size_t e = 0; e < summed.cells; ++e) {
      EXPECT_EQ(vector.hDot[e], summed.hDot[e]) << "cell " << e;
      EXPECT_EQ(bare.hDot[e], summed.hDot[e]) << "cell " << e;
    }
    int booked = 0;
    for (std::size_t q = 0; q < summedFlows.size(); ++q) {
      EXPECT_EQ(std::memcmp(&vectorFlows[q], &summedFlows[q], sizeof(double)), 0)
          << "row " << q / kinds << " kind " << q % kinds << ": " << vectorFlows[q] << " against " << summedFlows[q];
      booked += summedFlows[q] > 0.0 ? 1 : 0;
    }
    // Inflows and outflows in the five computed rows, and each of the boundary, HX 254 and HX 253
    // cells' net flux in one of its two kinds.
    EXPECT_GE(booked, 10);
    for (int pair : {2, 4, 6}) {
      double total = 0;
      for (int row = 0; row < 9; ++row)
        for (int kind : {pair, pair + 1}) total += summedFlows[static_cast<std::size_t>(row * kinds + kind)];
      EXPECT_GT(total, 0.0) << "kinds " << pair << " and " << pair + 1;
    }
    const Slab untouched = make();
    EXPECT_EQ(vector.hDot[30], untouched.hDot[30]);
    EXPECT_NE(vector.hDot[2 * 12 + 3], untouched.hDot[2 * 12 + 3]);
  }
}

// The end-of-step pass without sub-grid storage runs as row loops of selects with
// the sums added afterwards in row order; with storage switched on but no storage
// curves (zc1 = 0) the one-cell-at-a-time loop computes the same things. On a 9 x 11
// slab (padded rows of 12) with sealed, masked, level, level-flow, normal-depth and
// unknown boundary cells among wet, dry and negative depths, the two must agree bit
// for bit on every field, count and sum, for each combination of options.
TEST(PostProcess, RowLoopsMatchTheCellLoop) {
  using kivran::velix::Model;
  using kivran::velix::Slab;
  auto m = std::make_unique<Model>();
  m->boundaryTypes[1] = 1;
  m->boundaryData1[1] = T(0.3);
  m->boundaryData2[1] = T(0.05);
  m->boundaryTypes[2] = 2;
  m->boundaryData1[2] = T(-0.2);  // below the bed: dry
  m->boundaryTypes[3] = 3;
  m->boundaryData1[3] = T(0.01);  // a normal-depth slope
  m->boundaryTracerData[1] = T(2);
  m->boundaryTracerData[3] = T(0.5);
  const std::uint32_t all =
      sw::kMaxima | sw::kDtMin | sw::kAreaWidthLoss | sw::kInfiltration | sw::kTracer | sw::kBoundaryB;
  for (std::uint32_t switches : {0u, sw::kMaxima | sw::kDtMin, all}) {
    SCOPED_TRACE(switches);
    auto make = [switches](bool storage) {
      Slab sl = slab_9x11(switches | (storage ? sw::kSgs : 0u));
      Uniform next(7);
      for (auto* f :
           {&sl.h, &sl.hy, &sl.u, &sl.v, &sl.zc, &sl.eMax, &sl.nut, &sl.areaFactor, &sl.ci, &sl.b, &sl.Cb}) {
        f->resize(sl.cells);
        for (T& x : *f) x = next(T(-1), T(1));
      }
      for (std::size_t e = 0; e < sl.cells; ++e) {
        if (sl.hy[e] < T(-0.5)) sl.hy[e] = T(0.0001);  // below the wet depth
        sl.h[e] = sl.hy[e];
        sl.areaFactor[e] = T(0.3) + std::fabs(sl.areaFactor[e]);
        if (e % 5 == 0) sl.nut[e] = T(0);
        if (e % 6 == 0) sl.u[e] = T(0);
      }
      sl.tMax.assign(sl.cells, T(-1));
      sl.dtMin.assign(sl.cells, T(1e37));
      for (auto& z : sl.zcs) z.assign(storage ? sl.cells : 0, T(0));
      sl.a.assign(sl.cells, 0);
      for (std::size_t e = 0; e < sl.cells; e += 7) sl.a[e] = 255;
      const std::pair<int, std::int32_t> special[] = {
          {2 * 12 + 3, 0x101}, {3 * 12 + 8, 2},   {4 * 12 + 5, 3},    {5 * 12 + 2, 4},
          {5 * 12 + 6, 253},   {6 * 12 + 9, 254}, {6 * 12 + 4, 0x301}};
      for (auto [e, c] : special) sl.a[static_cast<std::size_t>(e)] = c;
      kivran::velix::size_row_accounts(sl);
      return sl;
    };
    Slab cells = make(true), rows = make(false);
    kivran::velix::stage_post_process(cells, *m, 12.5, 0.8);
    kivran::velix::stage_post_process(rows, *m, 12.5, 0.8);
    for (auto field : {&Slab::h, &Slab::hy, &Slab::eMax, &Slab::tMax, &Slab::dtMin, &Slab::b, &Slab::Cb})
      for (std::size_t e = 0; e < cells.cells; ++e)
        EXPECT_EQ((rows.*field)[e], (cells.*field)[e]) << "cell " << e;
    EXPECT_EQ(rows.ui, cells.ui);
    EXPECT_EQ(rows.rowAmounts, cells.rowAmounts);
    // The case reaches what it means to: wet cells, rising maxima, non-zero sums.
    EXPECT_GT(rows.ui[0], 10u);
    if (switches & sw::kMaxima) {
      EXPECT_GT(rows.ui[1], 5u);
    }
    auto total = [&](int kind) {
      double sum = 0;
      for (int i = 2; i <= rows.k.nx - 3; ++i)
        sum += rows.rowAmounts[static_cast<std::size_t>(i * kivran::velix::kRowAmounts + kind)];
      return sum;
    };
    if (switches & sw::kTracer) {
      EXPECT_NE(total(kivran::velix::kTracerMass), 0.0);
    }
    EXPECT_NE(total(kivran::velix::kStoredVolume), 0.0);
  }
}

// A part of a block is open when every lane of it has a 5 x 5 neighbourhood of
// ordinary cells. Two sealed cells and a boundary cell in a 9 x 40 slab shut the lanes
// within two columns of them, in different rows; every part of every row's block is
// asked and checked against the codes themselves.
TEST(BlockOpen, APartIsOpenWhenNoLaneBesideAClosedCellLiesInIt) {
  using kivran::velix::Slab;
  Slab sl;
  sl.k.nx = 9;
  sl.k.ny = 40;
  sl.k.nyPadded = 40;
  sl.cells = 9 * 40;
  sl.a.assign(sl.cells, 0);
  const Idx s = sl.k.nyPadded;
  sl.a[static_cast<std::size_t>(4 * s + 20)] = 255;
  sl.a[static_cast<std::size_t>(6 * s + 31)] = 255;
  sl.a[static_cast<std::size_t>(2 * s + 9)] = 1;
  kivran::velix::form_block_marks(sl);
  int open = 0, shut = 0;
  for (int i = 2; i <= sl.k.nx - 3; ++i) {
    auto lane_open = [&](int j) {
      for (int di = -2; di <= 2; ++di)
        for (int dj = -2; dj <= 2; ++dj)
          if (sl.a[static_cast<std::size_t>((i + di) * s + j + dj)] != 0) return false;
      return true;
    };
    for (int j0 = 2; j0 < sl.k.ny - 2; ++j0)
      for (int n = 1; j0 + n <= sl.k.ny - 2; ++n) {
        bool want = true;
        for (int j = j0; j < j0 + n; ++j) want = want && lane_open(j);
        EXPECT_EQ(kivran::velix::block_open(sl, i, 0, j0, n), want) << "row " << i << ", lanes " << j0 << " + " << n;
        (want ? open : shut) += 1;
      }
  }
  EXPECT_GT(open, 100);
  EXPECT_GT(shut, 100);
}

// Grid fields of 64 KiB and more share regions of whole large pages; smaller ones
// take the heap. Every field is aligned for vectors, a field larger than a region
// gets one of its own, and a region goes back to the system with its last field.
TEST(FieldMemory, LargeFieldsShareRegionsThatGoBackWithTheirLastField) {
  namespace fm = kivran::velix::field_memory;
  using kivran::velix::RealField;
  if (!fm::kPooling) GTEST_SKIP() << "fields take the heap under AddressSanitizer";
  velixFinalise();  // no model holds fields now
  ASSERT_EQ(fm::usage().regions, 0u);
  {
    RealField small(100, T(1));
    EXPECT_EQ(fm::usage().regions, 0u);
    const std::size_t n = (std::size_t{100} << 10) / sizeof(T) + 3;  // 100 KiB and a little
    std::vector<RealField> fields;
    for (int i = 0; i < 5; ++i) fields.emplace_back(n, static_cast<T>(i));
    const fm::Usage some = fm::usage();
    EXPECT_EQ(some.regions, 1u);
    EXPECT_EQ(some.regionBytes, std::size_t{32} << 20);
    EXPECT_EQ(some.liveBytes, 5 * ((n * sizeof(T) + 63) / 64 * 64));
    for (const RealField& f : fields) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f.data()) % 64, 0u);
      EXPECT_EQ(f.size(), n);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small.data()) % 64, 0u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fields[static_cast<std::size_t>(i)][n - 1], static_cast<T>(i));
    // Fields swap between roles without copies.
    const T* first = fields[0].data();
    fields[0].swap(fields[1]);
    EXPECT_EQ(fields[1].data(), first);
    {
      RealField huge((std::size_t{40} << 20) / sizeof(T), T(2));  // more than a region
      const fm::Usage more = fm::usage();
      EXPECT_EQ(more.regions, 2u);
      EXPECT_EQ(more.regionBytes, (std::size_t{32} << 20) + (std::size_t{40} << 20));
    }
    EXPECT_EQ(fm::usage().regions, 1u);
    fields.erase(fields.begin(), fields.begin() + 4);
    EXPECT_EQ(fm::usage().regions, 1u);  // the last field still lives there
  }
  const fm::Usage after = fm::usage();
  EXPECT_EQ(after.regions, 0u);
  EXPECT_EQ(after.liveBytes, 0u);
}

// A field filled with zeros writes nothing: its pages stay unbacked until a pass writes
// them. Every other fill, a copy and a field grown again after it shrank hold exactly
// the values asked for, wherever the field lies (pooled or on the heap).
TEST(FieldMemory, ZeroFilledFieldsTakeNoPagesAndEveryFillHoldsItsValues) {
  namespace fm = kivran::velix::field_memory;
  using kivran::velix::IntField;
  using kivran::velix::RealField;
  const long page = sysconf(_SC_PAGESIZE);
  auto resident_pages = [page](const void* p, std::size_t bytes) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p) / page * page;
    const std::size_t span = reinterpret_cast<std::uintptr_t>(p) + bytes - a;
    std::vector<unsigned char> in((span + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(a), span, in.data()) != 0) return std::size_t{9999999};
    return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
  };
  const std::size_t big = (std::size_t{8} << 20) / sizeof(T);  // pooled, many pages
  {
    RealField zeros(big, T(0));
    IntField codes;
    codes.assign(big, 0);
    if (fm::kPooling) {
      EXPECT_EQ(resident_pages(zeros.data(), big * sizeof(T)), 0u);
      EXPECT_EQ(resident_pages(codes.data(), big * sizeof(std::int32_t)), 0u);
    }
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), T(0)), static_cast<std::ptrdiff_t>(big));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), static_cast<std::ptrdiff_t>(big));
  }
  for (const std::size_t n : {std::size_t{100}, big}) {  // heap and pool
    // A heap block handed back holds the old values: the next field of zeros still reads zeros.
    { RealField old(n, T(7)); }
    RealField f(n, T(0));
    EXPECT_EQ(std::count(f.begin(), f.end(), T(0)), static_cast<std::ptrdiff_t>(n)) << n;
    RealField negative(n, T(-0.0)), ones(n, T(1));
    EXPECT_TRUE(std::signbit(negative[n / 2])) << n;
    EXPECT_EQ(ones[n - 1], T(1)) << n;
    // Grown again within its capacity after values were written: the new part is the fill.
    f[5] = T(3);
    f[n - 1] = T(4);
    f.resize(3);
    f.resize(n, T(0));
    EXPECT_EQ(f[5], T(0)) << n;
    EXPECT_EQ(f[n - 1], T(0)) << n;
    f.resize(3);
    f.resize(n);
    EXPECT_EQ(f[5], T(0)) << n;
    // A copy of a field with zeros and other values holds both.
    f[7] = T(2);
    const RealField copy = f;
    EXPECT_EQ(copy[7], T(2)) << n;
    EXPECT_EQ(copy[8], T(0)) << n;
    EXPECT_EQ(std::count(copy.begin(), copy.end(), T(0)), static_cast<std::ptrdiff_t>(n - 1)) << n;
  }
}

// A grid copied into a slab leaves the cells that hold its bits already unwritten and
// writes every other: a slab's columns hold its own columns of the grid, to the bit (a
// zero's sign too), and the rows past the grid's are zeros, however often it is copied.
TEST(FieldMemory, CopiesIntoASlabHoldTheGridsBitsWhateverTheFieldHeld) {
  namespace vx = kivran::velix;
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
  auto m = std::make_unique<vx::Model>();
  m->ny = 5;
  m->nyPadded = 8;
  vx::Slab sl;
  sl.nxExternal = 6;
  sl.externalOffset = 2;
  const std::size_t gridCells = 10 * 5;
  vx::RealField field(static_cast<std::size_t>(sl.nxExternal * m->nyPadded), T(0));
  const T negativeZero = std::copysign(T(0), T(-1));
  std::vector<T> mixed(gridCells, T(0));
  for (std::size_t p = 0; p < gridCells; p += 3) mixed[p] = negativeZero;
  mixed[gridCells - 1] = T(2);
  // Zeros onto zeros, negative zeros onto zeros, and values onto other values.
  const std::vector<std::vector<T>> grids = {std::vector<T>(gridCells, T(0)), mixed,
                                             std::vector<T>(gridCells, T(1.5)), std::vector<T>(gridCells, T(0))};
  for (std::size_t k = 0; k < grids.size(); ++k) {
    if (k == 1) field[7] = T(9);  // a padding row written since: it goes back to zero
    vx::scatter_to_slab(*m, sl, field, grids[k].data());
    for (int c = 0; c < sl.nxExternal; ++c)
      for (int y = 0; y < m->nyPadded; ++y) {
        const T got = field[static_cast<std::size_t>(c * m->nyPadded + y)];
        const T want = y < m->ny ? grids[k][static_cast<std::size_t>((sl.externalOffset + c) * m->ny + y)] : T(0);
        EXPECT_EQ(std::bit_cast<Bits>(got), std::bit_cast<Bits>(want))
            << "copy " << k << " column " << c << " row " << y;
      }
  }
  // A whole field copied so: the same bits, whatever size the target had.
  for (const std::size_t size : {field.size(), std::size_t{3}}) {
    vx::RealField to(size, T(0));
    vx::copy_changed(to, field);
    field[0] = negativeZero;
    vx::copy_changed(to, field);
    ASSERT_EQ(to.size(), field.size());
    for (std::size_t e = 0; e < field.size(); ++e) EXPECT_EQ(std::bit_cast<Bits>(to[e]), std::bit_cast<Bits>(field[e])) << e;
  }
}
