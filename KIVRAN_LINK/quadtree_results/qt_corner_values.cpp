/*
 * Turns per-cell results into values at the mesh's corners, keeps the cells' wet flags and packs
 * the activity entries of a map output. Doubled cells at the corners must be settled first, since
 * the weighted modes take their scale from ortis_corner_size, which returns 0 until then. The wet
 * flags feed both the wet-only corner mean and ortis_cell_mapped, so they have to be set again
 * once depths change. The activity writer relies on ortis_cell_mapped for its test, unless
 * recorded first times decide instead.
 */
#include "quadtree_results/qt_corner_values.h"

#include <algorithm>
#include <cstring>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "map_output/map_state.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::quadtree_results {

using cell_selection::qt_model;

QtCornerState& qt_corner_state() {
  static QtCornerState s;
  return s;
}

namespace {
// The constant exists for its initialiser, which registers the reset; after a module reset the
// corners count as unsettled again.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { qt_corner_state().reset(); });

// A cell number outside the span reads as 0, not as missing, so such a cell still carries its
// weight in a mean.
double value_of(std::span<const real> v, int cell) {
  return cell >= 1 && static_cast<std::size_t>(cell) <= v.size() ? static_cast<double>(v[core::index0(cell)]) : 0.0;
}
}  // namespace

void ortis_corner_values_from_cells() {
  cell_selection::QtModel& q = qt_model();
  for (cell_selection::QtCorner& h : q.corners)
    for (std::size_t slot = 0; slot < 4; ++slot) {
      const int c = h.cells[slot];
      if (c == 0) continue;
      // Slots {5, 5, 7, 0} become {0, 5, 7, 0}; a cell left in two slots would count twice in the
      // weighted means.
      for (std::size_t earlier = 0; earlier < slot; ++earlier)
        if (h.cells[earlier] == c) h.cells[earlier] = 0;
    }
  qt_corner_state().sized = true;
}

// A cell a slot named twice has left only its copy: the largest size is the same.
double ortis_corner_size(std::size_t k) {
  const cell_selection::QtModel& q = qt_model();
  if (!qt_corner_state().sized || k >= q.corners.size()) return 0.0;
  const cell_selection::QtCorner& h = q.corners[k];
  double s = h.ref_cell >= 1 ? q.cell(h.ref_cell).size : 0.0;
  for (int c : h.cells)
    if (c != 0) s = std::max(s, q.cell(c).size);
  return s;
}

float ortis_corner_value(int corner, int mode, std::span<const real> values, std::span<const real> output_depth,
                         double threshold) {
  const cell_selection::QtModel& q = qt_model();
  QtCornerState& st = qt_corner_state();
  const cell_selection::QtCorner& h = core::at1(q.corners, corner);
  if (mode == 1 || mode == 2) {
    // With no cell around the corner this starting value itself is returned.
    double r = mode == 1 ? -99999.0 : 99999.0;
    for (int c : h.cells)
      if (c != 0) r = mode == 1 ? std::max(r, value_of(values, c)) : std::min(r, value_of(values, c));
    return static_cast<float>(r);
  }
  if (mode < 3 || mode > 5) return 0.0f;
  const double size = ortis_corner_size(core::index0(corner));
  st.corner_weights.fill(0.0);
  double total = 0;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const int c = h.cells[slot];
    if (c == 0) continue;
    if (mode == 4 && !q.cell(c).wet) continue;
    // Written as a negated test so that a NaN depth leaves the cell out too.
    if (mode == 5 && !(value_of(output_depth, c) >= threshold)) continue;
    // At a corner of size 10 between one cell of 10 and two of 5 the weights are 1, 2 and 2, which
    // give shares of 0.2, 0.4 and 0.4.
    st.corner_weights[slot] = size / q.cell(c).size;
    total += st.corner_weights[slot];
  }
  // Reached when no cell qualified or the corners are not settled yet; it also keeps a zero total
  // out of the division below.
  if (total < 0.001) return 0.0f;
  double r = 0;
  for (std::size_t slot = 0; slot < 4; ++slot)
    if (st.corner_weights[slot] != 0.0) r += st.corner_weights[slot] / total * value_of(values, h.cells[slot]);
  return static_cast<float>(r);
}

void ortis_set_wet_flags(double threshold) {
  for (cell_selection::QtCell& c : qt_model().cells) c.wet = c.depth > threshold;
}

// Counting rewrites the mesh's wet flags for this threshold, so it is not a read-only query.
int ortis_count_wet_cells(double threshold) {
  ortis_set_wet_flags(threshold);
  const std::vector<cell_selection::QtCell>& cells = qt_model().cells;
  return static_cast<int>(std::count_if(cells.begin(), cells.end(), [](const cell_selection::QtCell& c) { return c.wet; }));
}

bool ortis_cell_mapped(int type, std::size_t k, double threshold, double cutoff) {
  const cell_selection::QtModel& q = qt_model();
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const map_output::MapRunSettings& ms = map_output::map_run_settings();
  if (k >= q.cells.size()) return false;
  const cell_selection::QtCell& c = q.cells[k];
  // A type that ignores the cutoff depth under sub-grid mapping.
  const bool exempt = type >= 0 && type <= map_output::kMapTypes && ms.sgs_map_extent[static_cast<std::size_t>(type)] == 1;
  double cut = cutoff;
  // The cell's own cutoff replaces the run's here. An exempt type gets -1, which is not positive
  // and so leaves just the wet/dry check below.
  if (q.options.sgs_map_cutoff) cut = exempt ? -1.0 : q.cell_cutoff(k);
  if (!(cut > 0)) return c.wet && c.depth > threshold;
  // The cell-averaged depth decides under the sub-grid method that maps it.
  const bool averaged = q.options.sgs_on && ms.map_cutoff_sgs_mode == 6 && k < d.sgs_cell_avg_depth.size();
  return c.wet && (averaged ? static_cast<double>(d.sgs_cell_avg_depth[k]) : c.depth) > cut;
}

int ortis_output_activity(int type, int zone, bool four_byte, bool apply_test, double threshold, double cutoff,
                          bool time_output, int time_index, const QtActivityTimes& times,
                          std::span<std::uint8_t> buffer) {
  const cell_selection::QtModel& q = qt_model();
  const cell_selection::QtOptions& o = q.options;
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const std::size_t width = four_byte ? 4 : 1;
  const bool timed = type == 22 && time_output && time_index >= 1 &&
                     static_cast<std::size_t>(time_index) <= times.first_times.size();
  // Entries are packed without gaps for cells outside the zone: with only cells 2 and 5 in it,
  // four-byte entries start at bytes 0 and 4.
  std::size_t at = 0;
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    if (zone >= 1) {
      // A zone number past the list, or a cell past the zone's flags, counts as outside; the
      // lowest bit alone marks membership.
      const bool in = static_cast<std::size_t>(zone) <= q.output_zones.size() &&
                      k < core::at1(q.output_zones, zone).size() && (core::at1(q.output_zones, zone)[k] & 1) != 0;
      if (!in) continue;
    }
    bool active = true;
    if (!apply_test) {
      active = true;
    } else if (timed) {
      const std::vector<real>& first = times.first_times[static_cast<std::size_t>(time_index - 1)];
      active = k < first.size() && static_cast<double>(first[k]) > -9e28;
    } else {
      active = ortis_cell_mapped(type, k, threshold, cutoff);
    }
    // A full buffer ends the loop, so the returned count can fall short of the zone's cells, and
    // the cells after it keep their old vector_cutoff.
    if (at + width > buffer.size()) break;
    std::memset(buffer.data() + at, active ? 1 : 0, width);
    at += width;
    if (o.want_vector_cutoff && k < d.vector_cutoff.size()) d.vector_cutoff[k] = active ? 1 : 0;
  }
  return static_cast<int>(at);
}

}  // namespace kivran::quadtree_results
