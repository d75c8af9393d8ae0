/*
 * Builds the cell-status layer for the GPU library and ends the run on boundary kinds that the
 * library cannot take. Cells that are inactive or outside the window are marked first, then level
 * boundary cells get their graph numbers, and the sources are examined last, because a region's
 * cell counts only while its status is 0. send_boundaries relies on both the layer and the
 * returned flags, so the rules for counting graphs and picking cells have to stay the same in both
 * places.
 */
#include "fast_engine_coupling/boundary_check.h"

#include <cstdlib>

#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"

namespace kivran::fast_engine_coupling {

namespace gsc = grid_solver_coupling;

namespace {

// i and j count from 1, with i fastest in memory. The index is not range-tested here, so cells
// taken from entries or regions go through on_grid first.
std::size_t at(const gsc::VelixDomain& d, int i, int j) {
  return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(d.ni) + static_cast<std::size_t>(i - 1);
}
bool on_grid(const gsc::VelixDomain& d, int i, int j) { return i >= 1 && i <= d.ni && j >= 1 && j <= d.nj; }

[[noreturn]] void refuse(const std::string& line) {
  core::post_message(1, line);
  gis::gisExits();
}

std::string itxt(int v) { return std::string(core::trim(core::int_to_text(v))); }

}  // namespace

void both_lines(const std::string& text, bool after_blank) {
  // With a log unit of 0 or below, the text goes to the console alone.
  const int unit = control_passes::run_logs().log_unit;
  if (after_blank) {
    core::console_line("");
    if (unit > 0) core::write_unit_line(unit, "");
  }
  core::console_line(text);
  if (unit > 0) core::write_unit_line(unit, text);
}

SourceFlags check_boundaries(const gsc::VelixModel& m, std::vector<std::int32_t>& status) {
  const gsc::VelixDomain& d = m.domain;
  SourceFlags f;
  both_lines("Checking boundary data to be sent...", true);
  status.assign(static_cast<std::size_t>(d.ni) * static_cast<std::size_t>(d.nj), 0);
  for (int j = 1; j <= d.nj; ++j)
    for (int i = 1; i <= d.ni; ++i) {
      const bool inside = i >= d.i1 && i <= d.i2 && j >= d.j1 && j <= d.j2;
      if (!inside || d.code[at(d, i, j)] < 1) status[at(d, i, j)] = kOutside;
    }
  // Level graphs in entry order: an HT line without points, or an HQ without a definition,
  // gives its cell the number of the graph before it.
  int graphs = 0;
  // Graphs are counted per entry, not per table row, as send_boundaries sends them. An HT with
  // points, an HT without points and an HQ with a definition give their cells 1, 1 and 2. A later
  // entry on the same cell replaces the earlier number.
  for (const gsc::VelixBcEntry& e : d.entries) {
    if (e.kind != 1 && e.kind != 3) continue;
    const auto& table = e.kind == 1 ? d.ht : d.hq;
    if (e.k >= 1 && e.k <= static_cast<int>(table.size()) && table[static_cast<std::size_t>(e.k - 1)].n > 0) ++graphs;
    if (on_grid(d, e.i, e.j)) status[at(d, e.i, e.j)] = graphs;
  }
  // This test holds only once the graph numbers are in; before that a level boundary cell would
  // pass as computed.
  auto computed = [&](int i, int j) { return on_grid(d, i, j) && status[at(d, i, j)] == 0; };
  auto region = [&](int r) -> const gsc::VelixRegion* {
    return r >= 1 && r <= static_cast<int>(d.regions.size()) ? &d.regions[static_cast<std::size_t>(r - 1)] : nullptr;
  };
  for (const gsc::VelixBcEntry& e : d.entries) {
    switch (e.kind) {
      // refuse does not return, so these cases need no break.
      case 2: refuse("ERROR 2441 - 2D HS boundaries not yet supported for GPU Solver.");
      case 4: refuse("ERROR 2441 - 2D QC boundaries not yet supported for GPU Solver.");
      case 5: refuse("ERROR 2441 - 2D VT boundaries not yet supported for GPU Solver.");
      case 6: refuse("ERROR 2441 - 2D VC boundaries not yet supported for GPU Solver.");
      case 9: refuse("ERROR 2441 - 2D VG boundaries not yet supported for GPU Solver.");
      // The library has no flow line, trigger or second domain: passed over, their water
      // would never come in while the run reported success.
      case gsc::kBcQtLine: refuse("ERROR 2441 - 2D QT boundaries not yet supported for GPU Solver.");
      case gsc::kBcLink2d: refuse("ERROR 2441 - 2D/2D link boundaries not yet supported for GPU Solver.");
      case 10: {
        // The count can be negative, hence the absolute value. With defaults before 2016 a curve
        // of 16 entries passes and one of 17 ends the run; from 2016 on the length is not tested.
        const int n = e.k >= 1 && e.k <= static_cast<int>(d.sh.size()) ? std::abs(d.sh[static_cast<std::size_t>(e.k - 1)].n) : 0;
        if (m.settings.defaults_version < 2016 && n >= 17)
          refuse("ERROR 2446 - " + itxt(n) + " entries in 2D SH boundary curve exceeds GPU SH curve limit of " +
                 itxt(16) + ".");
        break;
      }
      case 8: {
        // For a source, e.i is the column of a point source when it is 1 or more; negative values
        // tell global and regional kinds apart.
        const int s = e.i;
        if (s == -94) refuse("ERROR 2441 - 2D SA TRIGGER boundaries not yet supported for GPU Solver.");
        if (s >= 1 || s == -1 || s == -2) {
          f.hydrograph_index = true;
        } else if (s == -4) {
          int n = 0;
          if (const gsc::VelixRegion* r = region(e.j))
            for (std::size_t c = 0; c < r->i.size(); ++c) n += computed(r->i[c], r->j[c]) ? 1 : 0;
          // Weights are requested for a region even if it has no weight layer of its own;
          // send_boundaries then gives its cells the weight 1.
          if (n > 0)
            f.hydrograph_index = f.hydrograph_weights = true;
          else
            core::post_message(1, "WARNING 2442 - No active cells found within RF boundary.");
        } else if ((s >= -17 && s <= -11) || (s >= -27 && s <= -21)) {
          // A stream-only region counts cells with a stream order of 1 or more. An empty order
          // layer is tested before it is indexed, and gives a count of 0. send_boundaries picks
          // cells by the same test, but ends the run where this one warns.
          const bool stream_only = s == -17 || s == -27;
          int n = 0;
          if (const gsc::VelixRegion* r = region(e.j))
            for (std::size_t c = 0; c < r->i.size(); ++c)
              if (computed(r->i[c], r->j[c]) &&
                  (!stream_only || (!d.stream_order.empty() && d.stream_order[at(d, r->i[c], r->j[c])] >= 1)))
                ++n;
          if (n > 0)
            f.hydrograph_index = true;
          else
            core::post_message(1, stream_only
                                      ? "WARNING 2442 - No active cells that fall on a stream found within SA boundary."
                                      : "WARNING 2442 - No active cells found within SA boundary.");
        }
        break;
      }
      default: break;
    }
  }
  both_lines("...Finished checking boundary data to be sent to GPU");
  return f;
}

}  // namespace kivran::fast_engine_coupling
