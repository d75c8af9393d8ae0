/*
 * Turns the boundary counts in the shared state into tables of records in qt_model(), sizes the
 * arrays of one record at a time, and reads a boundary's series from the boundary database. The
 * order matters: the counts must be set before ortis_allocate_bc_tables runs, and the tables must
 * exist before a record is sized, because a record number past its table ends the run. The SA, RF,
 * HT and HQ routines take their record from the state's cur_ numbers, while the HQ curve routine
 * is given its record. A failure to make a table comes back as a status, but a failure to size a
 * cell list or series ends the run with a message.
 */
#include "quadtree_results/qt_bc_tables.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "cell_selection/qt_mesh.h"
#include "boundaries_2d/bc_series.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/exit_state.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "kivran/module_reset.h"

namespace kivran::quadtree_results {

using cell_selection::qt_model;

// Built on the first call, so the reset registration and other static initialisers can use it
// whatever order they run in.
QtBcTableState& qt_bc_table_state() {
  static QtBcTableState s;
  return s;
}

namespace {

// The bool exists only for its initialiser, which hands over the reset callback before main
// starts; nothing reads it.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { qt_bc_table_state().reset(); });

std::string text(int v) { return std::string(core::trim(core::int_to_text(v))); }

// The noreturn promise rests on gis_exits() not coming back.
[[noreturn]] void fatal(const std::string& line) {
  core::post_message(1, line);
  core::gis_exits();
}

// Replaces whatever the table held with empty records. A count too large for the memory or the
// vector gives 1 instead of an exception, so the caller can pass the failure on.
template <class T>
int make_table(std::vector<T>& table, int count) {
  try {
    table.assign(static_cast<std::size_t>(count), T{});
  } catch (const std::bad_alloc&) {
    return 1;
  } catch (const std::length_error&) {
    return 1;
  }
  return 0;
}

// The current record of a table, or the end of the run naming it.
template <class T>
T& current(std::vector<T>& table, int number, const char* head, int cells) {
  // A table of 3 records accepts 1 to 3. The value 0, which a reset leaves in the cur_ numbers, is
  // refused here, before number - 1 could wrap to a huge index.
  if (number < 1 || number > static_cast<int>(table.size()))
    gis::gis_internal_error(std::string(head) + text(number) + ", boundary has " + text(cells) + " cells]");
  return table[static_cast<std::size_t>(number - 1)];
}

// Cells and series are sized together so that n agrees with the length of both columns. Negative
// counts are raised to 0 before the cast, which would otherwise turn -1 into an enormous size; the
// message still shows the cell count as given.
void size_record(std::vector<int>& cells, cell_selection::QtSeries* series, int n_cells, int n_values,
                 const char* kind, int number) {
  try {
    cells.assign(static_cast<std::size_t>(std::max(n_cells, 0)), 0);
    if (series != nullptr) {
      series->time.assign(static_cast<std::size_t>(std::max(n_values, 0)), real(0));
      series->value.assign(static_cast<std::size_t>(std::max(n_values, 0)), real(0));
      series->n = std::max(n_values, 0);
    }
  } catch (const std::bad_alloc&) {
    fatal(std::string("ERROR 2801 - Allocating Quadtree ") + kind + " number: " + text(number) + ", boundary has " +
          text(n_cells) + " cells");
  } catch (const std::length_error&) {
    fatal(std::string("ERROR 2801 - Allocating Quadtree ") + kind + " number: " + text(number) + ", boundary has " +
          text(n_cells) + " cells");
  }
}

}  // namespace

int ortis_allocate_bc_tables(int status) {
  cell_selection::QtModel& q = qt_model();
  const QtBcTableState& s = qt_bc_table_state();
  // The && skips a kind with count 0 before status is assigned, so that kind leaves both its table
  // and the status as they were. Tables made before a failure stay in place.
  if (s.n_sa > 0 && (status = make_table(q.sa, s.n_sa)) != 0) return status;
  if (s.n_rf > 0 && (status = make_table(q.rf, s.n_rf)) != 0) return status;
  if (s.n_hq > 0 && (status = make_table(q.hq, s.n_hq)) != 0) return status;
  if (s.n_ht > 0 && (status = make_table(q.ht, s.n_ht)) != 0) return status;
  return status;
}

void ortis_allocate_sa(int cells, int values) {
  const int k = qt_bc_table_state().cur_sa;
  cell_selection::QtSaInflow& r = current(qt_model().sa, k, "[Allocating Quadtree SA number: ", cells);
  core::console_line("Allocating memory for SA boundary number: " + core::edit_i(k, 14) +
                     " number of cells: " + core::edit_i(cells, 10) +
                     " number of timeseries values: " + core::edit_i(values, 10));
  size_record(r.cells, &r.series, cells, values, "SA", k);
}

void ortis_allocate_rf(int cells, int values) {
  const int k = qt_bc_table_state().cur_rf;
  cell_selection::QtRfBoundary& r = current(qt_model().rf, k, "[Allocating Quadtree RF number: ", cells);
  size_record(r.cells, &r.series, cells, values, "RF", k);
}

void ortis_allocate_ht(int cells, int values) {
  const int k = qt_bc_table_state().cur_ht;
  cell_selection::QtHtBoundary& r = current(qt_model().ht, k, "[Allocating ORTIS HT number: ", cells);
  size_record(r.cells, &r.series, cells, values, "HT", k);
}

void ortis_allocate_hq(int cells) {
  const int k = qt_bc_table_state().cur_hq;
  cell_selection::QtHqBoundary& r = current(qt_model().hq, k, "[Allocating Quadtree HQ number: ", cells);
  // An HQ record has no time series, hence the null; its curve is sized separately by
  // ortis_allocate_hq_curve.
  size_record(r.cells, nullptr, cells, 0, "HQ", k);
}

void ortis_allocate_hq_curve(int record, int points) {
  if (points < 1) gis::gis_internal_error("[nval=0]");
  cell_selection::QtHqBoundary& r =
      current(qt_model().hq, record, "[Allocating Quadtree HQ number: ", 0);
  try {
    r.curve.flow.assign(static_cast<std::size_t>(points), real(0));
    r.curve.level.assign(static_cast<std::size_t>(points), real(0));
  } catch (const std::bad_alloc&) {
    fatal("ERROR 2801 - Allocating Quadtree HQ curve memory for boundary number " + text(record) +
          " number of data points " + text(points));
  }
  // The record and its curve each hold the number of points, and the two are set together so they
  // agree.
  r.curve.n = r.npts = points;
}

// Meant to be called twice for a series: once with empty columns to learn the count, then with
// columns of that length. If only one column is empty the call still counts as a read, but with
// room for 0 values.
int ortis_read_bc_series(int log_unit, std::string_view name, std::string_view type, std::string_view context,
                         std::span<real> first, std::span<real> second, bool& error) {
  namespace bd = boundary_database;
  const bd::SizingState& st = bd::sizing_state();
  QtBcTableState& ts = qt_bc_table_state();
  const bool size_only = first.empty() && second.empty();
  // The name is cut to 32 characters before trimming. The sizing call passes check unit 0, so a
  // series is not written to the check file once for the count and again for the values.
  bd::BoundaryCall b = boundaries_2d::bc_series_call({.type = core::trim(type),
                                                      .name = core::trim(name.substr(0, std::min<std::size_t>(32, name.size()))),
                                                      .label = context,
                                                      .counter = ts.description_counter,
                                                      .check_unit = size_only ? 0 : ts.tables_unit,
                                                      .log_unit = log_unit,
                                                      .database_file = st.database_path,
                                                      .event_text = st.event_text,
                                                      .event_name = st.event_name});
  b.size_only = size_only;
  // The lookup takes four columns, but the caller supplies at most two, so scratch arrays stand in
  // for the rest, and for all four when only sizing.
  std::vector<real> scratch0(2, real(0)), scratch1(2, real(0)), scratch2(2, real(0)), scratch3(2, real(0));
  const std::size_t room = std::min(first.size(), second.size());
  if (b.size_only) {
    b.capacity = 2;
    b.column = {std::span<real>(scratch0), std::span<real>(scratch1), std::span<real>(scratch2),
                std::span<real>(scratch3)};
  } else {
    b.capacity = static_cast<int>(room);
    b.column = {first.first(room), second.first(room), std::span<real>(scratch2), std::span<real>(scratch3)};
  }
  bd::extract_boundary_from_database(b);
  // Carries the running number on to the next series.
  ts.description_counter = b.bc_counter;
  // The flag is raised but not cleared, so a caller can pass the same one through several reads
  // and test it once at the end.
  if (b.error_flag) error = true;
  // A read of 500 values into columns of 200 returns 200, so the result can be used as a loop
  // limit over the columns; a sizing call returns the full 500.
  return b.size_only ? b.value_count : std::min(b.value_count, static_cast<int>(room));
}

}  // namespace kivran::quadtree_results
