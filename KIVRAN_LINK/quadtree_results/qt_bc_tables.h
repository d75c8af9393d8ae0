#pragma once
// The quadtree model's boundary records: SA inflows, rainfall, water-level (HT) and
// stage-discharge (HQ) lines, kept in cell_selection::qt_model(). The boundary reader counts
// them first; the tables are then made with that many empty records, and each record's cell
// and series arrays are sized when the reader reaches its boundary. Record numbers are
// 1-based, in the order the reader meets the boundaries.

#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::quadtree_results {

using kivran::real;

// Counts of the four kinds and the record each allocation routine works on.
struct QtBcTableState {
  int n_sa = 0, n_rf = 0, n_hq = 0, n_ht = 0;
  int cur_sa = 0, cur_rf = 0, cur_hq = 0, cur_ht = 0;
  // The boundary tables' check file the reading form writes each series to (0: none), and
  // the running number of the series written to it.
  int tables_unit = 0, description_counter = 0;
  void reset() { *this = QtBcTableState{}; }
};
QtBcTableState& qt_bc_table_state();

// Makes the SA, RF, HQ and HT tables, in that order, each with its count of empty records
// when the count is above 0. Returns the status of the last table tried (0 when it was
// made), stopping at the first failure; `status` unchanged when no table is made.
int ortis_allocate_bc_tables(int status);

// Sizes the cell list and the series of the current SA, RF or HT record (a count below 1
// gives an empty array); a current record outside the table ends the run.
void ortis_allocate_sa(int cells, int values);
void ortis_allocate_rf(int cells, int values);
void ortis_allocate_ht(int cells, int values);
// The current HQ record's cell list.
void ortis_allocate_hq(int cells);
// The curve of HQ record `record` (not the current one); fewer than 1 point ends the run.
void ortis_allocate_hq_curve(int record, int points);

// A boundary's series from the boundary database. With both columns empty only the number
// of values is found (returned); otherwise the columns are filled, up to their length, and
// the number read is returned. `error` is set when the lookup reports a fault.
int ortis_read_bc_series(int log_unit, std::string_view name, std::string_view type, std::string_view context,
                         std::span<real> first, std::span<real> second, bool& error);

}  // namespace kivran::quadtree_results
