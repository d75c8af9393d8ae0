// The quadtree boundary reader's objects: the mesh's store of the 2d_bc objects the object
// stage (boundaries_2d/bc_object_stage.h) hands on, their HT, HQ and QT records, and the
// objects of SA, RF and stream layers.

#include "quadtree_results/qt_bc_reader_detail.h"

namespace kivran::quadtree_results::qt_bc_detail {

void Reader::begin(const b2::BcPlacedObject& o) {
  const b2::BcObjectFields& fields = o.fields;
  f_ = static_cast<real>(fields.f);
  d_ = static_cast<real>(fields.d);
  a_ = static_cast<real>(fields.a);
  b_ = static_cast<real>(fields.b);
  type_ = fields.type;
  flags_ = core::trimmed(fields.flags);
  full_name_ = fields.name;
  label_ = o.label;
  qt_line_ = fields.qt_line;
}

// The table step comes last because qt_table turns type_ into "HX" and moves m_.qt_index on by
// one.
void Reader::hx_line(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) {
  take(o, cells);
  process_hx();
  if (qt_line_) qt_table();
}

void Reader::sx_cells(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) {
  take(o, cells);
  process_sx();
}

void Reader::ht_line(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) {
  take(o, cells);
  // The series is read twice: this call gives the row count that sizes the record, and read_series
  // below then fills it.
  const int n = series_count("HT");
  QtBcTableState& ts = qt_bc_table_state();
  // Record numbers start at one, so the third HT line has cur_ht 3 and lives in q_.ht[2].
  ts.cur_ht = z_.n_ht;
  ortis_allocate_ht(static_cast<int>(cells_.size()), n);
  cell_selection::QtHtBoundary& r = q_.ht[static_cast<std::size_t>(ts.cur_ht - 1)];
  r.cells = cells_;
  r.name = name_;
  r.flags = flags_;
  read_series("HT", r.series);
  list_points(r.series, "level", s_.high_log_detail);
  for (int c : r.cells) draw(c, "HT");
}

void Reader::hq_line(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) {
  take(o, cells);
  QtBcTableState& ts = qt_bc_table_state();
  ts.cur_hq = z_.n_hq;
  const int k = ts.cur_hq;
  ortis_allocate_hq(static_cast<int>(cells_.size()));
  cell_selection::QtHqBoundary& r = q_.hq[static_cast<std::size_t>(k - 1)];
  r.cells = cells_;
  // The stage gave an HQ line of no slope the .kbc's blank HQ slope where the rules take it.
  b_ = static_cast<real>(o.fields.b);
  // A name selects a stage-discharge curve from the database; without one the line works from its
  // slope b_. from_database tells the two cases apart for later users of the record.
  if (!name_.empty()) {
    const int n = series_count("HQ");
    ortis_allocate_hq_curve(k, n);
    r.name = name_;
    bool err = false;
    const int got = ortis_read_bc_series(log_, name_, "HQ", context_, r.curve.flow, r.curve.level, err);
    // A failed read is noted in error_ and the record is still completed, so later objects can
    // report their own faults too.
    if (err) error_ = true;
    r.curve.n = r.npts = got;
    r.from_database = true;
  } else {
    r.slope = b_;
    r.from_database = false;
  }
  hq_slope_text_ = rtext(r.slope);
  for (int c : r.cells) draw(c, "HQ");
  if (str_contains_nocase(flags_, "S")) {
    r.flags = core::pad(core::trimmed(r.flags) + "S", 3);
    core::post_message(1, "WARNING 2852 - \"S\" flag not yet supported for HQ types in Quadtree", {}, {}, vx(), vy());
  }
  r.height = d_;
}

// Stores the flow table of a QT line in the next free slot of q_.qt_tables. The first read counts
// rows, the second fills two scratch columns, and the second column is then scaled and shifted
// into the record.
void Reader::qt_table() {
  const int n = series_count("QT");
  std::vector<real> c1, c2;
  try {
    c1.assign(static_cast<std::size_t>(std::max(n, 0)), real(0));
    c2.assign(c1.size(), real(0));
  } catch (const std::bad_alloc&) {
    fatal(core::quadtree_memory_fault("Quadtree storing QT database"));
  }
  bool err = false;
  const int got = ortis_read_bc_series(log_, name_, "QT", context_, c1, c2, err);
  if (err) error_ = true;
  type_ = "HX";
  ++m_.qt_index;
  // q_.qt_tables is indexed with qt_index - 1, so a line beyond the counted number has to leave
  // here before the slot is touched.
  if (m_.qt_index > z_.qt_tables) {
    core::post_message(1, bd::too_many_tables("QT") + (name_.empty() ? std::string() : "  QT Name = " + name_),
                       {}, {}, vx(), vy());
    cmd_error_ = true;
    return;
  }
  cell_selection::QtFlowTable& t = q_.qt_tables[static_cast<std::size_t>(m_.qt_index - 1)];
  t.active = true;
  t.npts = got;
  t.a = std::max(real(1), a_);
  // A factor below 0.00001, blank or negative ones included, counts as 1. With f 2, d 0.5 and a
  // table value of 3, the stored value is 0.5 + 2 * 3 = 6.5.
  const real f = f_ < real(1e-5) ? real(1) : f_;
  t.col1.assign(c1.begin(), c1.begin() + got);
  t.col2.resize(static_cast<std::size_t>(got));
  for (int j = 0; j < got; ++j) t.col2[static_cast<std::size_t>(j)] = d_ + f * c2[static_cast<std::size_t>(j)];
}

// ---- SA, RF and stream layers ----------------------------------------------------------

void Reader::object_read() {
  qt_line_ = false;
  colour_ = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
}

// Takes over the item and the cell numbers already selected for it, then sends gauge regions to
// the RF path and the others to the SA path.
void Reader::region_object(const bd::RegionLayerObject& o) {
  o_ = *o.item;
  cells_.clear();
  for (const bd::BcCell& c : o.cells) cells_.push_back(c.i);
  if (o.region.gauge)
    rf_object(o.region);
  else
    sa_object(o.region);
}

void Reader::sa_object(const bd::RegionObject& region) {
  name_ = region.name;
  type_ = "SA";
  label_ = "SA boundary with name: " + name_;
  if (o_.point) {
    if (cells_.empty()) {
      nothing_selected("No cell selected by point object: ");
      return;
    }
    ++z_.n_sa;
    // The sizing run needs the count alone, so it leaves before a database read or an allocation.
    if (sizing_) return;
    process_sa(region);
    return;
  }
  const int n = static_cast<int>(cells_.size());
  if (n > 0) {
    core::console_line("Region object " + label_ + " selected " + itext(n) + " potential cells.");
    raise_list(n);
    ++z_.n_sa;
    if (sizing_) return;
    process_sa(region);
    return;
  }
  const bool fallback = stage_settings_.region_centre_fallback;
  const int centre = fallback ? point_cell(o_.cx, o_.cy) : 0;
  // While sizing, a region without cells is counted even if its centre misses the mesh. The count
  // may therefore exceed the records filled later, but it does not fall short of them.
  if (fallback && (sizing_ || centre > 0)) {
    ++z_.n_sa;
    if (sizing_) return;
    cells_.assign(1, centre);
    process_sa(region);
    return;
  }
  b2::report_no_region_cells(label_, vx(), vy());
  error_ = true;
}

void Reader::process_sa(const bd::RegionObject& region) {
  const bool rf = region.compare_values, pit = region.sa_pit;
  std::string description = context_;
  if (rf) {
    type_ = "RF";
    description = "based on SA region";
  }
  // The pit filter works on a copy, which leaves the object's own selection in cells_ as it was.
  // Cell numbers start at one, hence the c - 1 into pit_cells_.
  std::vector<int> cells = cells_;
  if (pit) {
    if (!have_pit_cells_)
      fatal("ERROR 2837 - SA region with pits flag when no pits.", {}, vx(), vy());
    cells.clear();
    for (int c : cells_)
      if (pit_cells_[static_cast<std::size_t>(c - 1)] >= 1) cells.push_back(c);
    if (cells.empty()) {
      // No record is written for a region that holds no pit cell: the run stops after the file.
      bd::report_no_pit_cells(name_, vx(), vy());
      error_ = true;
      return;
    }
  }
  const int n = series_count(type_);
  QtBcTableState& ts = qt_bc_table_state();
  ts.cur_sa = z_.n_sa;
  ortis_allocate_sa(static_cast<int>(cells.size()), n);
  cell_selection::QtSaInflow& r = q_.sa[static_cast<std::size_t>(ts.cur_sa - 1)];
  r.cells = cells;
  r.name = name_;
  // read_series takes its description from context_, so the text is swapped for this one read and
  // put back for the objects that follow.
  const std::string keep = context_;
  context_ = description;
  read_series(type_, r.series);
  context_ = keep;
  list_points(r.series, "flow", s_.debug_output);
  // The first match wins: a pit region is 33 even when it also asks for all cells, then 32 for all
  // cells, 34 for sharing by depth and 31 otherwise.
  r.type = pit ? 33 : region.all ? 32 : s_.sa_proportion_to_depth ? 34 : 31;
  if (rf) {
    std::vector<real>& v = r.series.value;
    bd::report_negative_rainfall(v);
    const real area = region.values[0];
    // The losses are depths and must come off before the area turns the values into volumes. With
    // 10 mm of rain, a loss of 4 mm and 1000 m2, 6 * 1000 is carried on to hyetograph_rates.
    hyetograph_losses(r.series, region.values[1], region.values[2], region.values[3]);
    log_line(log_, "...Multiplying the excess rainfall by the catchment area of " + rtext(area) +
                       (s_.us_units ? " square miles..." : "m2..."));
    b2::scale_rainfall(v, static_cast<double>(area) * (s_.us_units ? kSquareFeetPerSquareMile : 1.0));
    hyetograph_rates(r.series);
    log_line(log_, "SA Rainfall histogram conversion: Time (Col 1), and m3/s (Col 2) after losses and factors is:");
    histogram_rows(log_, r.series.time, v);
  }
  // 1 the streams by default, 2 the streams only, 3 no streams.
  r.stream_mode = region.stream_only ? 2 : region.stream_default ? 1 : 3;
}

void Reader::rf_object(const bd::RegionObject& region) {
  name_ = region.name;
  type_ = "RF";
  label_ = "RF boundary with name: " + name_;
  const int n = static_cast<int>(cells_.size());
  // Leaves before n_rf is raised, so an empty selection takes no record number.
  if (!selection_made(n, false)) return;
  ++z_.n_rf;
  if (sizing_) return;
  const int points = series_count("RF");
  core::console_line("Processing rainfall polygon with name: " + name_);
  QtBcTableState& ts = qt_bc_table_state();
  ts.cur_rf = z_.n_rf;
  ortis_allocate_rf(n, points);
  cell_selection::QtRfBoundary& r = q_.rf[static_cast<std::size_t>(ts.cur_rf - 1)];
  r.kind = 2;
  r.cells = cells_;
  r.name = name_;
  read_series("RF", r.series);
  list_points(r.series, "rf depth", s_.high_log_detail);
  const real f1 = region.values[0], f2 = region.values[1];
  if (std::fabs(static_cast<double>(f1)) < 1e-6 || std::fabs(static_cast<double>(f2)) < 1e-6) {
    gis_objects::report_zero_rainfall(gis_objects::ZeroRainfallKind::kRfObject, s_.zero_rainfall_warning, 1,
                                      vx(), vy());
  }
  // Both attributes act as one product: f1 0.5 and f2 1.2 scale the rain by 0.6. The two zeros
  // mean that a rainfall polygon brings no losses of its own.
  hyetograph_losses(r.series, f1 * f2, 0, 0);
  hyetograph_rates(r.series);
  core::console_line("Finished processing rainfall bc: " + name_);
}

void Reader::stream_object(const GisItem& item) {
  o_ = item;
  qt_line_ = false;
  colour_ = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  real order = 0;
  // An order that cannot be read stops the run. The cast below drops decimals, so 2.9 is handed on
  // as order 2.
  if (!o_.record_read || !attr_real(o_, 0, order)) fatal(bd::kBcDataFault);
  stage_.stream_object(o_, static_cast<int>(order));
}

}  // namespace kivran::quadtree_results::qt_bc_detail
