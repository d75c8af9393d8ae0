/*
 * Translates the map output's step, call and final-pass records into calls of the water-level-line
 * routines. Each entry point first picks the mesh of the own or the external network, then either
 * computes vertex results or writes flags or values from them. The vertex results live in the mesh
 * itself, so they must be computed for a time or statistic before its steps are written.
 */
#include "output_formats/wll_dataset_steps.h"

#include <algorithm>
#include <array>

#include "core/not_available.h"
#include "output_formats/mesh_map_writer.h"
#include "output_formats/wll_map_output.h"
#include "map_output/mesh_point_output.h"

namespace kivran::output_formats {
namespace {

namespace mo = kivran::map_output;

mo::WllMesh& lines_of(bool external) {
  mo::MeshPointWll& w = mo::mesh_point_wll();
  mo::WllMesh* m = external ? w.external : w.own;
  core::need(m, "The water level lines' mesh of the 1D network is");
  return *m;
}

// The levels of the attached lines widen the range that the water level's step reports.
void widen_with_lines(const mo::WllMesh& m, std::array<float, 2>& range) {
  // Lines are stored in rows of max_vertices slots: with 5 slots, the first vertex of the second
  // line is index 5.
  for (std::size_t w = 0; w < m.n_vertices.size() && w < m.node1.size(); ++w) {
    if (m.node1[w] < 1) continue;
    for (std::int32_t k = 0; k < m.n_vertices[w]; ++k) {
      const std::size_t v = w * static_cast<std::size_t>(m.max_vertices) + static_cast<std::size_t>(k);
      if (v >= m.level.size()) break;
      range[0] = std::min(range[0], static_cast<float>(m.level[v]));
      range[1] = std::max(range[1], static_cast<float>(m.level[v]));
    }
  }
}

// The maxima flag counts only in a final output; otherwise the call is temporal, kind 0.
int kind_of(const mo::MapCall& call) { return !call.final_output ? 0 : call.maxima_output ? 1 : -1; }

}  // namespace

void wll_dataset_step(const mo::WllStep& step) {
  mo::WllMesh& m = lines_of(step.direct);
  // A local copy, so the advance made by the writers does not reach the caller.
  std::int32_t start = step.start_index;
  if (!step.values) {
    wll_write_flags(step.code, step.dat_unit, step.dataset, step.activity_step, start, m);
    return;
  }
  WllTypeCall c;
  c.map_type = step.code;
  c.dat_unit = step.dat_unit;
  c.dataset = step.dataset;
  c.step_id = step.activity_step;
  c.kind = step.statistic == 1 || step.statistic == -1 ? step.statistic : 0;
  // A threshold number one past the configured list marks the time of the peak itself: with 3
  // thresholds, number 4.
  const bool peak = step.time_output && step.threshold == static_cast<int>(mesh_output_settings().thresholds.size()) + 1;
  c.time_of_peak_level = peak && step.selector == 1;
  c.time_of_peak_velocity = peak && step.selector == 2;
  // Without a caller's range, inverted limits let the first value replace both.
  float lo = step.minimum != nullptr ? *step.minimum : 9.0e29f;
  float hi = step.maximum != nullptr ? *step.maximum : -9.0e29f;
  std::array<double, 2> unused{99999.0, -99999.0};
  xmdf_wll_values(c, start, lo, hi, unused, m);
  if (step.minimum != nullptr) *step.minimum = lo;
  if (step.maximum != nullptr) *step.maximum = hi;
  if (step.run_pair != nullptr && step.code == 1) widen_with_lines(m, *step.run_pair);
}

void wll_vertex_results(int kind, bool external) {
  std::int32_t start = 1;
  // Action 1 only computes, so the units, map type, start and step passed here have no effect.
  xmdf_wll_action(kind, -1, -1, 1, 1, start, 0, lines_of(external));
}

void wll_action_at(const mo::MapCall& c) { wll_vertex_results(kind_of(c), false); }
void wll_results_at(const mo::MapCall& c) { wll_vertex_results(kind_of(c), true); }
void final_wll_action(const mo::FinalPass& p) { wll_vertex_results(p.maxima_output ? 1 : -1, false); }
void final_wll_results(const mo::FinalPass& p) { wll_vertex_results(p.maxima_output ? 1 : -1, true); }

}  // namespace kivran::output_formats
