#pragma once
// A test driver of the classic sweeps: one domain's fields held in vectors, set up from a
// bed and a start level, stepped by alternating U and V sweeps. Before each U sweep it
// makes the copies the domain step update makes (level 2 into level 1, V2 into XS); the
// test's boundary values are set where the step update and the V sweep set them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "classic_solver/sweep.h"
#include "core/large_pages.h"

namespace kivran::testing {

namespace cs = kivran::classic_solver;
using kivran::core::LargePageAllocator;

template <class T>
struct Basin {
  cs::SolverGrid g;
  int rows = 0, cols = 0;  // real cells along i and j
  // Fields on large pages: the U sweep's lines cross the fastest index, a small page at
  // each position.
  template <class E>
  using Field = std::vector<E, LargePageAllocator<E>>;
  Field<std::int32_t> code;
  Field<T> dh, dc, du, dv, h1, h2, u1, u2, v1, v2, xs, qsrc, qlnk, stor, nuu, nuv, nuc;
  Field<T> qfu, qfv;  // the flows the continuity took through each face (empty: not kept)
  Field<T> hcarry;    // what the rounding of each cell's level kept back (empty: none)
  Field<std::int32_t> cwet;
  Field<cs::Flag> uwet, vwet, fbc, hbc, cdry, cact, iwet, uwet0, hmark, nestu, nestv, cnull;
  Field<std::int32_t> row_count, row_cells, uline_n, uline_c, vline_n, vline_c;
  Field<T> bf1, bf2, upu, upv, fru, frv, frtu, frtv, frdu, frdv, wru, wrv, dmu, dmv, flu, flv, wfu, wfv, exu,
      exv, tauu, tauv, stu, stv, ssu, ssv, wcfu, wcfv, ctlu, ctlv;
  std::vector<cs::LayeredFcItem<T>> layered;
  std::vector<cs::FcFaceItem<T>> fc;
  cs::SweepSettings<T> s;
  cs::SweepSteps steps;
  cs::SweepServices services;
  cs::RowVectors<T> rv;
  cs::SweepCounters counters;
  cs::SweepOrder<T> order;
  std::int32_t stop = 0;
  // The boundary values of each half step, after the level copies: before the U sweep on
  // level 1 (u_level true), at the V sweep's start on level 2 (the sweep's boundary service).
  std::function<void(Basin&, bool u_level)> boundaries;

  // rows x cols real cells of size `cell`; bed(i, j) gives the cell-centre elevation of real
  // cell (i, j), 1-based; cells whose bed is NaN are null.
  Basin(int rows_, int cols_, T cell, const std::function<T(int, int)>& bed) : rows(rows_), cols(cols_) {
    g = cs::SolverGrid{rows + 4, cols + 4, 3, rows + 2, 3, cols + 2};
    const std::size_t n = g.cells();
    code.assign(n, 0);
    for (auto* v : {&dh, &dc, &du, &dv, &h1, &h2, &u1, &u2, &v1, &v2, &xs, &qsrc, &nuu, &nuv, &nuc, &bf1, &bf2, &wru, &wrv,
                    &exu, &exv, &tauu, &tauv, &stu, &stv, &ssu, &ssv, &ctlu, &ctlv, &flu, &flv})
      v->assign(n, T(0));
    qlnk.assign(2 * n, T(0));
    for (auto* v : {&stor, &upu, &upv, &frdu, &frdv, &wfu, &wfv, &wcfu, &wcfv}) v->assign(n, T(1));
    dmu.assign(n, T(99999));
    dmv = dmu;
    cwet.assign(n, 0);
    for (auto* v : {&uwet, &vwet, &fbc, &hbc, &cdry, &cact, &iwet, &uwet0, &hmark, &nestu, &nestv, &cnull}) v->assign(n, 0);
    row_count.assign(static_cast<std::size_t>(g.ny), 0);
    row_cells.assign(n, 0);
    uline_n.assign(static_cast<std::size_t>(g.nx), 0);
    uline_c.assign(static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny), 0);
    vline_n.assign(static_cast<std::size_t>(g.ny), 0);
    vline_c.assign(n, 0);
    // Beds: null cells (and the padding) stand high so that no face reaches them.
    std::vector<T> zc(n, T(1e4));
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= cols; ++j) {
        const T z = bed(i, j);
        const std::size_t c = g.at(i + 2, j + 2);
        if (std::isnan(z)) {
          cnull[c] = cs::kFlagTrue;
          continue;
        }
        zc[c] = z;
        code[c] = 1;
      }
    for (int i = 1; i <= g.nx; ++i)
      for (int j = 1; j <= g.ny; ++j) {
        const std::size_t c = g.at(i, j);
        if (code[c] == 0) cnull[c] = cs::kFlagTrue;
        dc[c] = -zc[c];
        // A face's bed is the higher of its two cells.
        du[c] = j < g.ny ? -std::max(zc[c], zc[g.at(i, j + 1)]) : -zc[c];
        dv[c] = i < g.nx ? -std::max(zc[c], zc[g.at(i + 1, j)]) : -zc[c];
      }
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i)
        if (code[g.at(i, j)] != 0) row_cells[g.at(++row_count[static_cast<std::size_t>(j - 1)], j)] = i;
    s.dx = s.dy = cell;
    s.flags.method_b = true;
    s.flags.free_overfall = true;
    s.flags.overfall_factor = s.kappa;
    s.flags.side_wet_dry_depth = s.side_wet_dry_depth;
    rv.size_for(g);
    manning(T(0.03));
  }

  std::size_t at(int i, int j) const { return g.at(i + 2, j + 2); }  // real cell (i, j), 1-based

  // The sweeps on n threads, however small the domain.
  void threads(int n) {
    s.threads = n;
    s.team_cells = 1;
    if (rv.threads() < n) rv.size_for(g, n);
  }

  // The sweeps keep the flows their continuity took through each face, as a run does.
  void keep_face_flows() {
    qfu.assign(g.cells(), T(0));
    qfv.assign(g.cells(), T(0));
  }
  // The sweeps keep the rest of each level's rounding, as a run does.
  void keep_rounding_rest() { hcarry.assign(g.cells(), T(0)); }
  T& level(int i, int j) { return h2[at(i, j)]; }

  void manning(T n) {
    const T m2 = T(1) / (n * n);
    frtu.assign(g.cells(), m2);
    frtv.assign(g.cells(), m2);
    fru = frtu;
    frv = frtv;
  }

  // Every active cell at `level` (a dry cell keeps its bed level), at rest; flags from depth.
  void fill(const std::function<T(int, int)>& start) {
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= cols; ++j) {
        const std::size_t c = at(i, j);
        if (code[c] == 0) continue;
        const T z = -dc[c];
        const T h = std::max(start(i, j), z);
        h1[c] = h2[c] = h;
        const bool wet = h - z > s.wet_dry_depth;
        cwet[c] = cact[c] = cs::flag_of(wet && !cs::flag_set(hbc[c]));
        cdry[c] = cs::flag_of(!wet);
        if (cs::flag_set(hbc[c])) cact[c] = cs::kFlagTrue;
      }
    for (std::size_t c = 0; c < g.cells(); ++c) {
      u1[c] = u2[c] = v1[c] = v2[c] = xs[c] = T(0);
      iwet[c] = cs::flag_set(cwet[c]) || cs::flag_set(hbc[c]) ? 1 : 0;
    }
    // Both directions' faces for the start state.
    bool err = false;
    for (bool u_pass : {true, false}) cs::update_cell_face_flags(face_fields(), g, s.flags, u_pass, err);
  }

  cs::CellFaceFields<T> face_fields() {
    return {cact, cnull, cwet, uwet, vwet, upu, upv, hbc, fbc, nestu, nestv, h2, du, dv, row_count, row_cells, dc, u2, v2,
            frdu, frdv};
  }

  cs::SweepFields<T> fields() {
    cs::SweepFields<T> f;
    f.code = code;
    f.dh = dh, f.dc = dc, f.du = du, f.dv = dv;
    f.h1 = h1, f.h2 = h2, f.u1 = u1, f.u2 = u2, f.v1 = v1, f.v2 = v2, f.xs = xs;
    f.qsrc = qsrc, f.qlnk = qlnk, f.stor = stor, f.nuu = nuu, f.nuv = nuv, f.nuc = nuc;
    f.qfu = qfu, f.qfv = qfv;
    f.hcarry = hcarry;
    f.cwet = cwet, f.hbc = hbc, f.cdry = cdry, f.cact = cact, f.iwet = iwet, f.uwet = uwet, f.vwet = vwet;
    f.uwet0 = uwet0, f.hmark = hmark, f.nestu = nestu, f.nestv = nestv, f.fbc = fbc, f.cnull = cnull;
    f.row_count = row_count, f.row_cells = row_cells;
    f.ulines = cs::LineList{uline_n, uline_c, g.ny};
    f.vlines = cs::LineList{vline_n, vline_c, g.nx};
    f.bf1 = bf1, f.bf2 = bf2, f.upu = upu, f.upv = upv, f.fru = fru, f.frv = frv, f.frtu = frtu, f.frtv = frtv;
    f.frdu = frdu, f.frdv = frdv, f.wru = wru, f.wrv = wrv, f.dmu = dmu, f.dmv = dmv, f.flu = flu, f.flv = flv;
    f.wfu = wfu, f.wfv = wfv, f.exu = exu, f.exv = exv, f.tauu = tauu, f.tauv = tauv, f.stu = stu, f.stv = stv;
    f.ssu = ssu, f.ssv = ssv, f.wcfu = wcfu, f.wcfv = wcfv, f.ctlu = ctlu, f.ctlv = ctlv;
    f.layered_fc = layered;
    f.fc = fc;
    return f;
  }

  // A level boundary's value, on both time levels.
  void set_level(int i, int j, T v) { h1[at(i, j)] = h2[at(i, j)] = v; }

  // The U half step, with the step update's copies; false when the sweep refused the fields.
  bool u_half_step() {
    s.flags.overfall_factor = s.kappa;
    const cs::SweepFields<T> f = fields();
    std::copy(h2.begin(), h2.end(), h1.begin());
    std::copy(u2.begin(), u2.end(), u1.begin());
    std::copy(v2.begin(), v2.end(), xs.begin());
    if (boundaries) {
      boundaries(*this, true);
      steps.boundaries = true;
      services.context = this;
      services.boundary_update = [](void* basin) {
        Basin& b = *static_cast<Basin*>(basin);
        b.boundaries(b, false);
      };
    }
    return s.method_b ? cs::sweep_u_method_b(stop, f, g, s, steps, services, rv, counters, order, text)
                      : cs::sweep_u_method_a(stop, f, g, s, steps, services, rv, counters, order, text);
  }
  // The V half step: the sweep sets the boundary values through its service.
  bool v_half_step() {
    const cs::SweepFields<T> f = fields();
    return s.method_b ? cs::sweep_v_method_b(stop, f, g, s, steps, services, rv, counters, order, text)
                      : cs::sweep_v_method_a(stop, f, g, s, steps, services, rv, counters, order, text);
  }
  // One full step: the U half step then the V half step.
  bool step() { return u_half_step() && v_half_step(); }
  const cs::SweepText text{"    0:00:00 ", "m", "Test"};
};

}  // namespace kivran::testing
