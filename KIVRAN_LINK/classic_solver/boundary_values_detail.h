#pragma once
// The working state of one boundary step, shared by the level and flow boundaries
// (boundary_values.cpp) and the sources and rainfall (boundary_sources.cpp).

#include <cstdint>
#include <span>
#include <string_view>

#include "classic_solver/boundary_values.h"
#include "classic_solver/cell_face_flags.h"

namespace kivran::classic_solver::bc_detail {

// An internal impossibility: "Should not be here <tag>." with the support request, on the
// console and in the log, and the end of the run.
[[noreturn]] void should_not_be_here(int log_unit, std::string_view tag);

struct Step {
  int log_unit = 0;
  double t = 0;  // hours
  const BoundaryFields& f;
  const SolverGrid& g;
  BoundaryTables& b;
  const BoundarySettings& s;
  // The level being set and the current one.
  std::span<real> h, u, v;
  std::span<real> h_cur, u_cur, v_cur;

  Step(int unit, double time, TimeLevel level, const BoundaryFields& fields, const SolverGrid& grid,
       BoundaryTables& tables, const BoundarySettings& settings)
      : log_unit(unit), t(time), f(fields), g(grid), b(tables), s(settings) {
    const bool first = level == TimeLevel::first;
    h = first ? f.h1 : f.h2;
    u = first ? f.u1 : f.u2;
    v = first ? f.v1 : f.v2;
    h_cur = first ? f.h2 : f.h1;
    u_cur = first ? f.u2 : f.u1;
    v_cur = first ? f.v2 : f.v1;
  }

  std::size_t at(int i, int j) const { return g.at(i, j); }
  bool inside(int i, int j) const { return g.inside(i, j); }
  template <class F>
  static bool flag(std::span<F> fl, std::size_t c) {
    return c < fl.size() && flag_set(fl[c]);
  }
  bool wet_or_dry(std::size_t c) const { return flag(f.cwet, c) || flag(f.cdry, c); }
  bool fits(std::span<const real> x, std::size_t planes = 1) const { return x.size() >= planes * g.cells(); }
  bool outputs() const { return s.rainfall_outputs && fits(f.rfout, 2); }
  bool loss_output() const { return s.rainfall_loss_output && fits(f.rfloss); }
  real t_real() const { return static_cast<real>(t); }

  // The entry's item of a kind list (index 1-based); a list too short is a set-up fault.
  template <class V>
  auto& item(V& list, std::int32_t index, std::string_view tag) const {
    if (index < 1 || static_cast<std::size_t>(index) > list.size()) should_not_be_here(log_unit, tag);
    return list[static_cast<std::size_t>(index - 1)];
  }

  // Rainfall losses of cell c for the rate p over the half step: the initial loss first,
  // then the continuing loss of the cell's material. Returns the rate left.
  real loss_model(std::size_t c, real p) const;
  // Books rainfall p (rate) of which e reached the cell: loss map and rainfall maps.
  void book_rain(std::size_t c, real p, real e, real out_rate) const;

  // Step 3, the ST entries of step 5, the flow lines and step 6.
  void reset_rainfall_rate();
  void source(BcEntry& e);
  void flow_lines();
  // Where a flow line cell's share of the line's flow enters.
  std::size_t flow_line_cell(int i, int j) const;
  void gridded_rainfall();
};

}  // namespace kivran::classic_solver::bc_detail
