/*
 * Backs a kdsetbc call with plain vectors that a test edits beforehand and reads results from
 * afterwards. Construction sizes and fills the fields, and run binds them to the grid, tables and
 * settings for one call. reset_fields leaves b and s alone, so entries added earlier apply again
 * on the next run.
 */
#pragma once
// A test domain for the boundary step: every field kdsetbc reads held in vectors over a
// padded grid, with the window's cells wet and computed, beds 2 m below datum and the
// water at datum.

#include <cstdint>
#include <vector>

#include "classic_solver/boundary_values.h"

namespace kivran::testing {

namespace cs = kivran::classic_solver;

inline cs::BcCurve curve(std::vector<real> x, std::vector<real> y) {
  cs::BcCurve c;
  c.x = std::move(x);
  c.y = std::move(y);
  return c;
}

struct BoundaryDomain {
  cs::SolverGrid g;
  std::vector<real> h1, u1, v1, h2, u2, v2, qsrc, qlnk, dh, dc, du, dv, wfu, wfv, dmu, dmv, ilrem, rfgrid,
      rfout, rfloss;
  std::vector<std::int32_t> cwet, matid, strm;
  std::vector<cs::Flag> fbc, uwet, vwet, hbc, hbcd, cdry, cact, cnull;
  cs::BoundaryTables b;
  cs::BoundarySettings s;

  explicit BoundaryDomain(const cs::SolverGrid& grid) : g(grid) { reset_fields(); }

  std::size_t at(int i, int j) const { return g.at(i, j); }
  void reset_fields() {
    const std::size_t n = g.cells();
    for (auto* v : {&h1, &u1, &v1, &h2, &u2, &v2, &qsrc, &ilrem, &rfgrid, &rfloss}) v->assign(n, real(0));
    for (auto* v : {&dh, &dc, &du, &dv}) v->assign(n, real(2));
    // Two slots per cell, the second starting at n, so cell c has its second value at n + c.
    qlnk.assign(2 * n, real(0));
    rfout.assign(2 * n, real(0));
    for (auto* v : {&wfu, &wfv}) v->assign(n, real(1));
    for (auto* v : {&dmu, &dmv}) v->assign(n, real(99999));
    for (auto* v : {&hbc, &hbcd, &cdry, &cact, &cnull}) v->assign(n, 0);
    for (auto* v : {&cwet, &matid, &strm}) v->assign(n, 0);
    // Every face starts closed, so no inflow is counted until a test sets uwet or vwet.
    for (auto* v : {&fbc, &uwet, &vwet}) v->assign(n, 0);
    // Padding cells keep 0 in cwet, cdry and cact, which makes them neither wet nor dry.
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) cwet[at(i, j)] = cact[at(i, j)] = -1;
  }
  cs::BoundaryFields fields() {
    cs::BoundaryFields f;
    f.h1 = h1, f.u1 = u1, f.v1 = v1, f.h2 = h2, f.u2 = u2, f.v2 = v2;
    f.qsrc = qsrc, f.qlnk = qlnk;
    f.dh = dh, f.dc = dc, f.du = du, f.dv = dv;
    f.fbc = fbc, f.hbc = hbc, f.hbcd = hbcd, f.cwet = cwet, f.cdry = cdry, f.cact = cact, f.uwet = uwet,
    f.vwet = vwet;
    f.wfu = wfu, f.wfv = wfv, f.dmu = dmu, f.dmv = dmv;
    f.cnull = cnull;
    f.matid = matid, f.ilrem = ilrem, f.strm = strm;
    f.rfgrid = rfgrid, f.rfout = rfout, f.rfloss = rfloss;
    return f;
  }
  void run(double t, cs::TimeLevel level = cs::TimeLevel::first) {
    cs::kdsetbc(0, t, level, fields(), g, b, s);
  }
  // index counts from 1, so 1 picks the first table of that type; for source entries i can hold a
  // negative code instead of a row.
  void add(std::int32_t type, std::int32_t index, int i, int j) { b.entries.push_back({type, index, i, j}); }
  // cact stays set, which tells a dry cell from an inactive one.
  void dry(int i, int j) {
    cwet[at(i, j)] = 0;
    cdry[at(i, j)] = -1;
  }
};

}  // namespace kivran::testing
