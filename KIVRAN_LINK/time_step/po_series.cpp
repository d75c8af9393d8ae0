/*
 * Allocates and resets the storage that plot output fills during a run. setup_po_run turns what
 * the control-file readings left into one location table and one long-profile table per domain,
 * all held in the single state that po_run returns. It also raises the first-call flags, so the
 * samplers know to initialise their tables. set_series_extremes is the other route to the
 * extremes: it derives them afterwards from rows already stored.
 */
#include "time_step/po_series.h"

#include <algorithm>
#include <cmath>

#include "commands/pass2.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "kivran/module_reset.h"

namespace kivran::time_step {

// Column 0 takes the times, hence npo + 1 columns: 2 output slots and 3 locations give 4 columns
// of 7 slots, 28 values. Earlier samples and merge results are dropped.
void PoValueTable::resize(int n_slots, int n_objects) {
  nslots = std::max(n_slots, 0);
  npo = std::max(n_objects, 0);
  values.assign(static_cast<std::size_t>(npo + 1) * static_cast<std::size_t>(slots()), real(0));
  merged.assign(static_cast<std::size_t>(npo) + 1, 0);
  merge_into.clear();
}

void PoValueTable::start(double start_time) {
  for (int p = 1; p <= npo; ++p) {
    for (int k = 1; k <= tracking_slot(); ++k) at(k, p) = 0;
    // The range starts inverted, so the first ordinary sample replaces both extremes.
    at(minimum_slot(), p) = real(kPoStartMinimum);
    at(maximum_slot(), p) = real(-kPoStartMinimum);
    at(minimum_time_slot(), p) = static_cast<real>(start_time);
    at(maximum_time_slot(), p) = static_cast<real>(start_time);
  }
}

void LpValueTable::resize(int n_slots, int n_lines, int n_positions) {
  nslots = std::max(n_slots, 0);
  nlines = std::max(n_lines, 0);
  positions = std::max(n_positions, 0);
  values.assign(static_cast<std::size_t>(nlines) * static_cast<std::size_t>(positions) *
                    static_cast<std::size_t>(slots()),
                real(0));
}

void LpValueTable::start(double start_time) {
  for (int l = 1; l <= nlines; ++l)
    for (int s = 1; s <= positions; ++s) {
      for (int k = 1; k <= tracking_slot(); ++k) at(k, l, s) = 0;
      at(minimum_slot(), l, s) = real(kPoStartMinimum);
      at(maximum_slot(), l, s) = real(-kPoStartMinimum);
      // These two slots hold the times of the minimum and of the maximum, in the order
      // PoValueTable uses.
      at(nslots + 4, l, s) = static_cast<real>(start_time);
      at(nslots + 5, l, s) = static_cast<real>(start_time);
    }
}

PoRunState& po_run() {
  static PoRunState s;
  return s;
}

// The layer and the plot control file it may hold are closed by the GIS and unit resets.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { po_run().reset(); });

int po_capacity(double end_hours, double start_hours, double interval_s) {
  // Written as a negated test so that a NaN interval also ends here.
  if (!(interval_s > 0.0)) return 2;
  // Hours divided by seconds, hence the 3600: 0 to 1 h at 1000 s gives floor(3.6) = 3, so 5
  // samples.
  const double n = std::floor((end_hours - start_hours) / interval_s * 3600.0);
  // The cap comes before the cast, so a tiny interval cannot overflow int; an end before the start
  // still gives 2.
  return std::max(static_cast<int>(std::min(n, 1.0e9)), 0) + 2;
}

void setup_po_run(int capacity, double start_hours, double interval_s) {
  PoRunState& r = po_run();
  const commands::DomainPlotOutputs& d = commands::domain_plot_outputs();
  r.count = 0;
  r.first_new = 1;
  r.capacity = capacity;
  r.start_hours = start_hours;
  r.interval_s = interval_s;
  r.type_list.clear();
  const std::size_t n = d.tables.size();
  r.po.assign(n, PoValueTable{});
  r.lp.assign(n, LpValueTable{});
  r.po_first_call.assign(n, 1);
  r.lp_first_call.assign(n, 1);
  for (std::size_t k = 0; k < n; ++k) {
    const commands::PlotOutputTables& t = d.tables[k];
    r.type_list.insert(r.type_list.end(), t.type_list.begin(), t.type_list.end());
    r.po[k].resize(capacity, static_cast<int>(t.entries.size()));
    // A domain's lines share one length, that of its longest profile, because the table is a plain
    // rectangle.
    int longest = 0;
    for (commands::LongProfileEntry e : t.profiles) {
      int steps = 0;
      real di = 0, dj = 0;
      gis::cell_line_steps(e.i1, e.j1, e.i2, e.j2, steps, di, dj);
      longest = std::max(longest, steps);
    }
    r.lp[k].resize(capacity, static_cast<int>(t.profiles.size()), longest);
  }
}

void close_plot_control_file() {
  PlotControlFile& f = po_run().kpc;
  if (f.unit > 0) core::close_unit(f.unit);
  f.pending = false;
}

void set_series_extremes(PoValueTable& table, int p, int n) {
  if (n <= 0) return;
  int k_min = 1, k_max = 1;
  // Strict comparisons keep the first of equal values: rows 2, 5, 5, 1 put the maximum at row 2
  // and the minimum at row 4.
  for (int k = 2; k <= n; ++k) {
    if (table.at(k, p) < table.at(k_min, p)) k_min = k;
    if (table.at(k, p) > table.at(k_max, p)) k_max = k;
  }
  table.at(table.minimum_slot(), p) = table.at(k_min, p);
  table.at(table.maximum_slot(), p) = table.at(k_max, p);
  table.at(table.minimum_time_slot(), p) = table.at(k_min, 0);
  table.at(table.maximum_time_slot(), p) = table.at(k_max, 0);
}

}  // namespace kivran::time_step
