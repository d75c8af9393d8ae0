/*
 * Turns the stored 1D results (levels, flows, velocities, regimes, losses, structures, reporting
 * locations, operating controls) into CSV files and, in the plot-folder layout, also into netCDF
 * variables. wrcsvf gathers the settings, the global result stores and the time unit into one
 * Call, picks one of four layouts (horizontal, plot folder, 2013, vertical) and afterwards writes
 * the operating-control file if there is one to write. The writers count columns and records from
 * 1, map a column through the node or channel output order to the stored index, and fetch the
 * value from a flat series. Series are addressed by their stored width, which can differ from the
 * number of columns written. The run-time entry point goes through the same path as the end-of-run
 * call, but never reaches the horizontal sections.
 */
#include "network_outputs/csv_1d_output.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "commands/control_settings.h"
#include "control_passes/output_selection.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/support_misc.h"
#include "gis/gis_exits.h"
#include "map_output/structure_maxima.h"
#include "network_outputs/csv_1d_cells.h"
#include "network_outputs/jof_tables.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "output_formats/ts_netcdf_file.h"

namespace kivran::network_outputs {

namespace nr = kivran::network_reader;
namespace of = kivran::output_formats;

namespace {

// Flow area is found as flow divided by velocity. A velocity that is not above this limit gives an
// area of 0 instead of a division by zero or a huge number.
constexpr real kSmallestVelocity = real(0.000001);

// netCDF kinds of the time-series file, by their place in its 1D kind table.
enum NcKind : int { kNcA = 1, kNcE = 2, kNcH = 3, kNcQ = 4, kNcS = 5, kNcV = 6, kNcMB = 7, kNcLC = 8, kNcNF = 9, kNcCF = 10 };

// What one call works from.
struct Call {
  // The first four members are references, so a Call may be used only while the caller's settings
  // and the global stores live. wrcsvf fills this struct by position, so the order of the members
  // matters.
  const Csv1dSettings& s;
  const nr::Results1d& r;
  nr::Network1d& net;
  const nr::OutputFileNames& names;
  // wrcsvf raises a negative count to 0. With 0 records the series files still get their header
  // line, and the maxima files are written as usual.
  std::int32_t n_records;
  // Hours per CSV time unit, from time_unit_divisor. It must come from the same unit code as the
  // label, or the headers would name a different unit from the one the times are in.
  double divisor;
  std::string label;  // trimmed
  std::string sim, control;

  // Record i counts from 1 and stored times are in hours. With a first time of 0, an interval of
  // 0.5 and minutes as the unit (divisor 1/60), record 4 is 1.5 hours and gives 90.
  double t(std::int32_t i) const {
    return (static_cast<double>(r.first_record_time) + (i - 1) * static_cast<double>(r.record_interval)) / divisor;
  }
  // A stored time in seconds in the CSV time unit.
  double seconds(real s) const { return static_cast<double>(s) / 3600.0 / divisor; }
  // Turns output column k into the stored node index. Series, maxima and ids are looked up by that
  // index, so passing k itself would give another node's data whenever the output order is not the
  // stored order.
  std::int32_t node(std::int32_t k) const { return core::at1(r.node_output_order, k); }
  std::int32_t channel(std::int32_t k) const { return core::at1(r.channel_output_order, k); }
  const std::string& node_id(std::int32_t j) const { return net.node(j).id; }
  const std::string& channel_id(std::int32_t c) const { return net.channel(c).id; }
  // The suffix carries both the quantity and the extension, and the simulation name goes in front
  // of it. The backslash is converted along with the rest of the path, so the literal works on
  // platforms with other separators.
  std::string plot_name(std::string_view suffix) const {
    return core::path_native_separators(std::string(core::trim(names.ts_output_folder)) + "csv\\" + sim +
                                        std::string(suffix));
  }
  std::string run_cell() const { return quoted(core::trim_right(sim + " [" + control + "]")); }
  // The id is trimmed before the run name is added, because padding would otherwise end up inside
  // the cell. Prefix "H ", id "N1" and run "base" give the cell H N1 [base].
  std::string tagged(std::string_view prefix, std::string_view id) const {
    return quoted(
        core::trim_right(std::string(prefix) + std::string(core::trim_right(id)) + " [" + sim + "]"));
  }
  // Needs both the CSV format as a whole and the switch for this kind. The index is one of the
  // kType constants, so csv_kinds must keep the same order as data_types.
  bool csv_on(int kind) const { return s.csv_selected && s.csv_kinds[static_cast<std::size_t>(kind)]; }
};

// One file of one header line and one line per record: record number, time, cells.
void series_file(const Call& c, const std::string& name, const std::string& header, std::int32_t n_columns,
                 const std::function<std::string(std::int32_t i, std::int32_t k)>& cell) {
  // The callback is asked for the cells of one record after another, k running from 1 to
  // n_columns. The header has to be built with the same count and column order, since nothing here
  // compares the two.
  CsvFile f(name);
  f.line(header);
  for (std::int32_t i = 1; i <= c.n_records; ++i) {
    std::string line = record_cells(i, c.t(i));
    for (std::int32_t k = 1; k <= n_columns; ++k) line += "," + cell(i, k);
    f.line(line);
  }
}

// The first two cells stand above the record number and the time, so the n columns that follow
// line up with the cells written by series_file.
std::string header_of(const Call& c, std::string_view second, std::int32_t n,
                      const std::function<std::string(std::int32_t k)>& column) {
  std::string h = c.run_cell() + "," + quoted(core::trim_right(second));
  for (std::int32_t k = 1; k <= n; ++k) h += "," + column(k);
  return h;
}

// A whole netCDF variable of n_records x locations, the records varying fastest.
void nc_put(const Call& c, int kind_or_var, bool rl, std::int32_t locations, std::string_view label,
            const std::function<real(std::int32_t i, std::int32_t k)>& value, const char* memory_error) {
  const of::TsNcFile& f = of::ts_nc_file();
  // Callers need no check of their own: without the netCDF format or an open file this does
  // nothing, whatever was done for the CSV file.
  if (!c.s.nc_selected || f.ncid == 0) return;
  // The two tables of variable ids are indexed separately: by an NcKind value for nodes, channels
  // and structures, and by 1 to 3 for the reporting locations.
  const int varid = rl ? f.var_rl[static_cast<std::size_t>(kind_or_var)] : f.var_1d[static_cast<std::size_t>(kind_or_var)];
  // A negative id marks a variable that the file does not have, so its values are skipped without
  // a message.
  if (varid < 0) return;
  std::vector<float> data;
  try {
    // A negative location count is raised to 0 first, because converting it to an unsigned size
    // would ask for an enormous block.
    data.resize(static_cast<std::size_t>(c.n_records) * static_cast<std::size_t>(std::max(locations, 0)));
  } catch (const std::bad_alloc&) {
    core::post_message(1, memory_error);
    gis::gisExits();
  }
  // The trailing underscore keeps this name from hiding the namespace alias nr.
  const auto nr_ = static_cast<std::size_t>(c.n_records);
  // All records of location 1 come first, then all records of location 2. With 3 records, location
  // 2 at record 1 lands at index 1 * 3 + 0 = 3. The sizes handed to the netCDF writer below depend
  // on this order.
  for (std::int32_t k = 1; k <= locations; ++k)
    for (std::int32_t i = 1; i <= c.n_records; ++i)
      data[core::index0(k) * nr_ + core::index0(i)] = static_cast<float>(value(i, k));
  of::ts_nc_put_real(f.ncid, varid, nr_, static_cast<std::size_t>(locations), data, label);
}
constexpr const char* kNcMemory = "ERROR 1362 - Could not allocate temporary memory (RAM) for NetCDF 1D timeseries data.";
constexpr const char* kNcRlMemory =
    "ERROR 1362 - Could not allocate temporary memory (RAM) for NetCDF Reporting Location output.";
constexpr const char* kCsvMemory = "ERROR 0184 - Could not allocate temporary memory (RAM) for csv timeseries data.";

// The regime letter, then " L" when the value is shown with its marker.
std::string regime_text(std::string_view pair) {
  // A pair that is too short, such as one for a record with no stored regime, becomes an empty
  // cell instead of being read past its end.
  if (pair.size() < 2) return {};
  // The letter is the second character of the pair and the marker the first, so the text reverses
  // them: "LC" becomes "C L" and " C" becomes "C".
  std::string t(1, pair[1]);
  if (pair[0] == 'L') t += " L";
  return std::string(core::trim_right(t));
}
// Gives exactly two characters, the fixed width that the netCDF text variable is written with.
// Short text is padded, so "C" becomes "C " and an empty text two blanks; "C L" is cut to "C ".
std::string nc_regime(const std::string& text) {
  std::string two = text.substr(0, std::min<std::size_t>(2, text.size()));
  two.resize(2, ' ');
  return two;
}

// Regime file and netCDF copy over `n` items: nodes or channels in output order.
void regime_output(const Call& c, std::string_view suffix, std::string_view second, const std::string& series,
                   std::int32_t items, std::int32_t n, const std::function<std::int32_t(std::int32_t)>& item,
                   const std::function<const std::string&(std::int32_t)>& id, int nc_kind) {
  // items is the width of the stored series and n the number of columns written. For nodes they
  // differ when not every node is output, and using n as the width would read the wrong pairs.
  auto text = [&](std::int32_t i, std::int32_t k) { return regime_text(nr::series_pair(series, items, i, item(k))); };
  if (c.s.csv_selected)
    series_file(c, c.plot_name(suffix),
                header_of(c, second, n, [&](std::int32_t k) { return c.tagged("F ", id(item(k))); }), n, text);
  const of::TsNcFile& f = of::ts_nc_file();
  if (!c.s.nc_selected || f.ncid == 0) return;
  const int varid = f.var_1d[static_cast<std::size_t>(nc_kind)];
  if (varid < 0) return;
  // Same order as in nc_put: the records of one location lie together, and location is the slow
  // index.
  std::vector<std::string> codes(static_cast<std::size_t>(n) * static_cast<std::size_t>(c.n_records));
  for (std::int32_t k = 1; k <= n; ++k)
    for (std::int32_t i = 1; i <= c.n_records; ++i)
      codes[core::index0(k) * static_cast<std::size_t>(c.n_records) + core::index0(i)] =
          nc_regime(text(i, k));
  // The 2 is the character width and has to agree with the length that nc_regime produces.
  of::ts_nc_put_text3(f.ncid, varid, 2, static_cast<std::size_t>(c.n_records), static_cast<std::size_t>(n), codes,
                      "flow regime");
}

// ---- horizontal layout ----

void horizontal_section(const Call& c, int unit, std::string_view title, std::string_view header, std::int32_t n,
                        int width, int decimals, const std::function<std::int32_t(std::int32_t)>& item,
                        const std::function<const std::string&(std::int32_t)>& id,
                        const std::function<real(std::int32_t)>& max, const std::function<real(std::int32_t)>& min,
                        const std::vector<real>& series, std::int32_t items) {
  // Writes to a unit that is already open, so successive sections follow one another in the same
  // file. Here locations are rows and records are columns, the transpose of the other layouts.
  core::write_unit_line(unit, title);
  // The given header names three cells (id, maximum, minimum). One time per record is added after
  // them, so the cells of a row match the header from the fourth on.
  std::string h(header);
  for (std::int32_t i = 1; i <= c.n_records; ++i) h += "," + core::edit_f(c.t(i), 10, 6);
  core::write_unit_line(unit, h);
  for (std::int32_t k = 1; k <= n; ++k) {
    // From here on the stored index is used for the id, the limits and the series alike. Only the
    // row order comes from k.
    const std::int32_t j = item(k);
    std::string line = quoted(core::trim_right(id(j))) + "," + core::edit_f(max(j), width, decimals) + "," +
                       core::edit_f(min(j), width, decimals);
    for (std::int32_t i = 1; i <= c.n_records; ++i)
      line += "," + core::edit_f(nr::series_value(series, items, i, j), width, decimals);
    core::write_unit_line(unit, line);
  }
}

// Writes heads, flows and velocities in that order, then integral flows on request. It does not
// look at the chosen data types or at the CSV format switch, so these sections appear whenever
// this layout is used.
void write_horizontal(const Call& c, int unit, std::int32_t integral_flow_output) {
  core::console_line("Writing 1D .csv time series file in horizontal format... ");
  const nr::Results1d& r = c.r;
  auto node = [&](std::int32_t k) { return c.node(k); };
  auto chan = [&](std::int32_t k) { return c.channel(k); };
  auto nid = [&](std::int32_t j) -> const std::string& { return c.node_id(j); };
  auto cid = [&](std::int32_t j) -> const std::string& { return c.channel_id(j); };
  horizontal_section(c, unit, "HEADS", "Node,Max H,Min H", r.n_output_nodes, 9, 3, node, nid,
                     [&](std::int32_t j) { return r.h_max(j); }, [&](std::int32_t j) { return r.h_min(j); },
                     r.h_series, r.n_nodes);
  horizontal_section(c, unit, "FLOWS", "Channel,Max Q,Min Q", r.n_channels, 9, 1, chan, cid,
                     [&](std::int32_t j) { return r.q_max(j); }, [&](std::int32_t j) { return r.q_min(j); },
                     r.q_series, r.n_channels);
  horizontal_section(c, unit, "VELOCITIES", "Channel,Max V,Min V", r.n_channels, 7, 3, chan, cid,
                     [&](std::int32_t j) { return r.v_max(j); }, [&](std::int32_t j) { return r.v_min(j); },
                     r.v_series, r.n_channels);
  // The series is touched only when integral flow output is on; the run-time entry point passes 0
  // for this value.
  if (integral_flow_output >= 1)
    horizontal_section(c, unit, "INTEGRAL FLOWS", "Channel,Max IQ,Min IQ", r.n_channels, 12, 0, chan, cid,
                       [&](std::int32_t j) { return r.iq_max(j); }, [&](std::int32_t j) { return r.iq_min(j); },
                       r.iq_series, r.n_channels);
}

// ---- maxima ----

void write_node_maxima(const Call& c) {
  // Decides the Emax column for the header and for the rows, which must agree or the last column
  // would have no title.
  const bool e = c.s.data_types[kTypeE];
  CsvFile f(c.plot_name("_1d_Nmx.csv"));
  std::string h = c.run_cell() + "," + quoted("Node ID") + "," + quoted("Hmax") + "," + quoted("Time Hmax");
  if (e) h += "," + quoted("Emax");
  f.line(h);
  for (std::int32_t k = 1; k <= c.r.n_output_nodes; ++k) {
    const std::int32_t j = c.node(k);
    // The first cell is the position in the output order, not the stored node index. The time of
    // the maximum is stored in seconds and goes through seconds(), unlike the record times, which
    // are in hours.
    std::string line = core::edit_i(k, 6) + "," + quoted(core::trim_right(c.node_id(j))) + "," +
                       core::edit_f(c.r.h_max(j), 12, 4) + "," +
                       core::edit_f(c.seconds(c.r.h_max_time(j)), 12, 4);
    if (e) line += "," + core::edit_f(core::at1(c.r.e_max, j), 12, 4);
    f.line(line);
  }
}

// Lists the channels in output order with the peak flow and the peak velocity, each with its own
// time, since the two need not occur together. Times are converted from seconds to the CSV unit.
void write_channel_maxima(const Call& c) {
  CsvFile f(c.plot_name("_1d_Cmx.csv"));
  f.line(c.run_cell() + "," + quoted("Chan ID") + "," + quoted("Qmax") + "," + quoted("Time Qmax") + "," +
         quoted("Vmax") + "," + quoted("Time Vmax"));
  for (std::int32_t k = 1; k <= c.r.n_channels; ++k) {
    const std::int32_t j = c.channel(k);
    f.line(core::edit_i(k, 6) + "," + quoted(core::trim_right(c.channel_id(j))) + "," +
           core::edit_f(c.r.q_max(j), 16, 3) + "," + core::edit_f(c.seconds(c.r.q_max_time(j)), 16, 4) + "," +
           core::edit_f(c.r.v_max(j), 12, 4) + "," + core::edit_f(c.seconds(c.r.v_max_time(j)), 16, 4));
  }
}

// The model's structure maxima (its QS lines and the network's structure groups) through the
// one _SHmx.csv writer, on copies: small flows are shown as 0 in the file while the stored
// maxima keep their values for later comparisons.
void write_structure_maxima(const Call& c) {
  std::vector<map_output::StructureMaximaRecord> rows = map_output::structure_maxima_run().records;
  map_output::write_structure_maxima_file(c.plot_name("_SHmx.csv"), c.sim + " [" + c.control + "]", rows);
}

// Describes the files of one kind of reporting location. The six headers are the id and five
// values; max_formats holds the width and decimals of those five values in the same order.
struct RlKind {
  std::string_view series_suffix, max_suffix, prefix;
  int width, decimals;
  std::array<const char*, 6> max_headers;
  std::array<std::array<int, 2>, 5> max_formats;
};
// Indexed by kind: 0 for points, 1 for lines, 2 for regions. The arrays of counts, series and
// labels in write_reporting_locations use the same order, so a change here has to be made there
// too.
const std::array<RlKind, 3> kRlKinds{{
    {"_RLP_H.csv", "_RLP_Hmx.csv", "H ", 12, 4, {"ID", "Hmax", "Time Hmax", "dHmax", "Time dHmax", "Q"},
     {{{12, 4}, {16, 4}, {12, 5}, {16, 4}, {16, 3}}}},
    {"_RLL_Q.csv", "_RLL_Qmx.csv", "Q ", 16, 3, {"ID", "Qmax", "Time Qmax", "dQmax", "Time dQmax", "H"},
     {{{16, 3}, {16, 4}, {16, 4}, {16, 4}, {12, 4}}}},
    {"_RLR_Vol.csv", "_RLR_Volmx.csv", "Vol ", 16, 3,
     {"ID", "Vol max", "Time Vol max", "dVolmax", "Time dVolmax", "H"},
     {{{16, 3}, {16, 4}, {16, 4}, {16, 4}, {12, 4}}}},
}};

// The entry whose values fill column k: the absolute output index, or k itself when unset.
std::int32_t rl_source(const std::vector<nr::RlRecord>& table, std::int32_t k) {
  // The sign of the index is dropped. In a table of 5 entries, -3 selects entry 3, while 0 or 9
  // lies out of range and falls back to k, so the lookup that follows stays inside the table.
  const std::int32_t j = std::abs(core::at1(table, k).rl_output_index);
  return j >= 1 && j <= static_cast<std::int32_t>(table.size()) ? j : k;
}

// Writes one kind: the time series, the maxima and the netCDF variable. Names, values and maxima
// go through rl_source, so a column's title and its data come from the same entry.
void write_reporting_locations(const Call& c, int kind) {
  const std::vector<nr::RlRecord>& table = nr::reporting_locations().tables[static_cast<std::size_t>(kind)];
  const std::array<std::int32_t, 3> counts{c.r.n_rl_points, c.r.n_rl_lines, c.r.n_rl_regions};
  const std::array<const std::vector<real>*, 3> series{&c.r.rl_h_series, &c.r.rl_q_series, &c.r.rl_vol_series};
  const std::array<const char*, 3> labels{"RL Levels", "RL Flows", "RL Volumes"};
  // The result count and the table can differ in length, and the smaller one limits the columns so
  // that neither is read past its end.
  const std::int32_t n = std::min<std::int32_t>(counts[static_cast<std::size_t>(kind)], static_cast<std::int32_t>(table.size()));
  if (n < 1) return;
  const RlKind& K = kRlKinds[static_cast<std::size_t>(kind)];
  const std::vector<real>& values = *series[static_cast<std::size_t>(kind)];
  // The unreduced count stays the width of the stored series. Using n here would shift the values
  // of later records when the table is the shorter one.
  const std::int32_t items = counts[static_cast<std::size_t>(kind)];
  auto at = [&](std::int32_t j) -> const nr::RlRecord& { return core::at1(table, j); };
  if (c.s.csv_selected)
    series_file(c, c.plot_name(K.series_suffix),
                header_of(c, "Time " + c.label, n,
                          [&](std::int32_t k) { return c.tagged(K.prefix, at(rl_source(table, k)).rl_name); }),
                n, [&](std::int32_t i, std::int32_t k) {
                  return core::edit_f(nr::series_value(values, items, i, rl_source(table, k)), K.width, K.decimals);
                });
  {
    // The maxima file does not depend on the CSV format switch; having at least one location of
    // this kind is enough.
    CsvFile f(c.plot_name(K.max_suffix));
    std::string h = c.run_cell();
    for (const char* cell : K.max_headers) h += "," + quoted(core::trim_right(cell));
    f.line(h);
    for (std::int32_t k = 1; k <= n; ++k) {
      const nr::RlRecord& e = at(rl_source(table, k));
      // Order must follow max_headers: the peak, its time, the peak rate, its time and the partner
      // value. The last is titled Q for points and H for lines and regions.
      const std::array<double, 5> v{static_cast<double>(e.rl_max), c.seconds(e.rl_max_time),
                                    static_cast<double>(e.rl_rate_max), c.seconds(e.rl_rate_max_time),
                                    static_cast<double>(e.rl_partner_value)};
      std::string line = core::edit_i(k, 6) + "," + quoted(core::trim_right(e.rl_name));
      for (std::size_t m = 0; m < 5; ++m) line += "," + core::edit_f(v[m], K.max_formats[m][0], K.max_formats[m][1]);
      f.line(line);
    }
  }
  // The reporting-location variables are counted from 1, hence kind + 1.
  nc_put(c, kind + 1, true, n, labels[static_cast<std::size_t>(kind)],
         [&](std::int32_t i, std::int32_t k) { return nr::series_value(values, items, i, rl_source(table, k)); },
         kNcRlMemory);
}

// ---- losses ----

struct LossColumn {
  // Full title without the run name. The CSV header adds the run name, while netCDF takes the
  // first 32 characters.
  std::string name;
  // Stored channel index, already mapped through the output order, so loss_value must not map it
  // again.
  std::int32_t channel;
  int coefficient;  // 1..3; 0: always 0
  bool culvert;     // only while the regime letter is one of CDEFHJ
};

// Builds the list of columns once for both outputs. A channel yields one to three columns
// depending on its kind, so the number of columns is not the number of channels: channels of kinds
// 1, 12, 2 and an unlisted kind give 1 + 2 + 3 + 1 = 7.
std::vector<LossColumn> loss_columns(const Call& c) {
  std::vector<LossColumn> cols;
  for (std::int32_t k = 1; k <= c.r.n_channels; ++k) {
    const std::int32_t ch = c.channel(k);
    const std::string id(core::trim_right(c.channel_id(ch)));
    switch (c.net.channel(ch).kind) {
      case 1: cols.push_back({"B LC " + id, ch, 1, false}); break;
      case 22:
      case 12:
      case 20: {
        const std::string t(nr::channel_type_letters(c.net.channel(ch).kind));
        cols.push_back({t + " LC 1 " + id, ch, 1, false});
        cols.push_back({t + " LC 2 " + id, ch, 2, false});
        break;
      }
      // These kinds have separate entry, additional and exit coefficients, and are marked so that
      // loss_value checks the flow regime first.
      case 2:
      case 3:
      case 7:
        cols.push_back({"Entry LC " + id, ch, 1, true});
        cols.push_back({"Additional LC " + id, ch, 2, true});
        cols.push_back({"Exit LC " + id, ch, 3, true});
        break;
      // Every other kind keeps a column of zeros, so that no channel is absent from the file.
      default: cols.push_back({"LC " + id, ch, 0, false}); break;
    }
  }
  return cols;
}

real loss_value(const Call& c, const LossColumn& col, std::int32_t i) {
  // Has to come before the index is worked out: coefficients are counted from 1, and 0 has no
  // place in the stored series.
  if (col.coefficient == 0) return real(0);
  if (col.culvert) {
    // The regime belongs to the same record and channel as the coefficient. Its letter is the
    // second character of the pair; a missing pair or a letter outside the list gives 0 even if a
    // coefficient is stored.
    const std::string_view pair = nr::series_pair(c.r.flow_regime_series, c.r.n_channels, i, col.channel);
    if (pair.size() < 2 || std::string_view("CDEFHJ").find(pair[1]) == std::string_view::npos) return real(0);
  }
  // Three coefficients are stored per channel, channels within a record, records slowest. With 4
  // channels, record 2, channel 3 and coefficient 2 give 1 * 12 + 3 * 2 + 1 = 19.
  const std::size_t at = core::index0(i) * 3 * static_cast<std::size_t>(c.r.n_channels) +
                         3 * core::index0(col.channel) + core::index0(col.coefficient);
  return c.r.loss_series[at];
}

// The same column list feeds the CSV titles, the netCDF names and both sets of values, which keeps
// them in step. The number of columns takes the place of the number of locations in the netCDF
// call.
void write_losses(const Call& c) {
  const std::vector<LossColumn> cols = loss_columns(c);
  const auto nlc = static_cast<std::int32_t>(cols.size());
  if (c.s.csv_selected)
    series_file(c, c.plot_name("_1d_L.csv"),
                header_of(c, "Time" + c.label, nlc,
                          [&](std::int32_t k) {
                            return quoted(core::trim_right(core::at1(cols, k).name + " [" + c.sim + "]"));
                          }),
                nlc, [&](std::int32_t i, std::int32_t k) {
                  return core::edit_f(loss_value(c, core::at1(cols, k), i), 4, 2);
                });
  const of::TsNcFile& f = of::ts_nc_file();
  if (!c.s.nc_selected || f.ncid == 0) return;
  // The names are a variable of their own and may be absent while the values are still written.
  if (f.var_loss_names >= 0) {
    std::vector<std::string> short_names;
    // Cut to 32 characters because that is the width given to the text writer below. Long channel
    // ids can therefore lose their end in netCDF but not in the CSV header.
    for (const LossColumn& col : cols) short_names.push_back(col.name.substr(0, std::min<std::size_t>(32, col.name.size())));
    of::ts_nc_put_text(f.ncid, f.var_loss_names, 32, short_names, "loss_columns");
  }
  nc_put(
      c, kNcLC, false, nlc, "1D Losses",
      [&](std::int32_t i, std::int32_t k) { return loss_value(c, core::at1(cols, k), i); }, kNcMemory);
}

// ---- plot-folder sequence ----

bool write_plot_folder(const Call& c) {
  core::console_line();
  core::console_line("Writing 1D .csv time series files in plot folder... ");
  const nr::Results1d& r = c.r;
  const std::string time_cell = "Time " + c.label;
  // Becomes true only after the structure maxima file has been written. wrcsvf uses it to mark
  // those maxima as written and passes it on to its own caller.
  bool structure_maxima = false;
  // The returned function outlives this call, so the prefix is captured by value; a reference to
  // the parameter would dangle.
  auto node_col = [&](std::string_view prefix) {
    return [&c, prefix](std::int32_t k) { return c.tagged(prefix, c.node_id(c.node(k))); };
  };
  auto chan_col = [&](std::string_view prefix) {
    return [&c, prefix](std::int32_t k) { return c.tagged(prefix, c.channel_id(c.channel(k))); };
  };
  // The csv argument governs the CSV file alone. nc_put makes its own checks, so a kind whose CSV
  // switch is off can still reach the netCDF file.
  auto node_series = [&](std::string_view suffix, std::string_view prefix, const std::vector<real>& series, int w,
                         int d, int nc_kind, std::string_view label, bool csv) {
    const std::int32_t n = r.n_output_nodes;
    if (csv)
      series_file(c, c.plot_name(suffix), header_of(c, time_cell, n, node_col(prefix)), n,
                  [&](std::int32_t i, std::int32_t k) {
                    return core::edit_f(nr::series_value(series, r.n_nodes, i, c.node(k)), w, d);
                  });
    nc_put(c, nc_kind, false, n, label,
           [&](std::int32_t i, std::int32_t k) { return nr::series_value(series, r.n_nodes, i, c.node(k)); },
           kNcMemory);
  };
  auto area = [&](std::int32_t i, std::int32_t ch) {
    // A flow of 12 at a velocity of 1.5 gives an area of 8. The area is worked out at each request
    // and stored nowhere, so the CSV and netCDF outputs both use this function.
    const real v = nr::series_value(r.v_series, r.n_channels, i, ch);
    return v > kSmallestVelocity ? nr::series_value(r.q_series, r.n_channels, i, ch) / v : real(0);
  };
  // Unlike node_series, it takes a function, so derived values such as the area share the path of
  // stored ones. That function receives the stored channel index, because the mapping from k is
  // done here.
  auto channel_series = [&](std::string_view suffix, std::string_view prefix, std::string_view second,
                            const std::function<real(std::int32_t, std::int32_t)>& value, int w, int d,
                            int nc_kind, std::string_view label, bool csv) {
    const std::int32_t n = r.n_channels;
    if (csv)
      series_file(c, c.plot_name(suffix), header_of(c, second, n, chan_col(prefix)), n,
                  [&](std::int32_t i, std::int32_t k) { return core::edit_f(value(i, c.channel(k)), w, d); });
    nc_put(c, nc_kind, false, n, label, [&](std::int32_t i, std::int32_t k) { return value(i, c.channel(k)); },
           kNcMemory);
  };
  // Holds a reference to the series, not a copy, so it must be given a series that outlives the
  // returned function, as the members of the result store do.
  auto stored = [&](const std::vector<real>& series) {
    return [&series, &r](std::int32_t i, std::int32_t ch) { return nr::series_value(series, r.n_channels, i, ch); };
  };

  const auto& types = c.s.data_types;
  // With no output nodes, no node file is created at all, not even one with just a header.
  if (r.n_output_nodes >= 1) {
    if (types[kTypeH]) node_series("_1d_H.csv", "H ", r.h_series, 12, 4, kNcH, "1D Water Levels", c.csv_on(kTypeH));
    if (types[kTypeE]) node_series("_1d_E.csv", "E ", r.e_series, 12, 4, kNcE, "1D Energy Levels", c.csv_on(kTypeE));
    // Mass balance and regime output depend on their own requests and on the general CSV switch,
    // not on the per-kind switches that csv_on consults.
    if (c.s.want_tsmb)
      node_series("_1d_TSMB.csv", "MB ", r.mb_error_series, 9, 1, kNcMB, "1D Mass Balance Error", c.s.csv_selected);
    if (c.s.want_tsf)
      regime_output(c, "_1d_NF.csv", time_cell, r.node_regime_series, r.n_nodes, r.n_output_nodes,
                    [&](std::int32_t k) { return c.node(k); },
                    [&](std::int32_t j) -> const std::string& { return c.node_id(j); }, kNcNF);
    // Written whenever there are output nodes, whichever data types were chosen; the energy type
    // only adds a column.
    write_node_maxima(c);
  }
  if (r.n_channels >= 1) {
    if (types[kTypeQ])
      channel_series("_1d_Q.csv", "Q ", time_cell, stored(r.q_series), 16, 3, kNcQ, "1D Flows", c.csv_on(kTypeQ));
    // The second header cell has no space before the unit here, as in the loss and channel regime
    // files: "Time(h)" where the other files have "Time (h)". Programs that match header text will
    // notice a change.
    if (types[kTypeV])
      channel_series("_1d_V.csv", "V ", "Time" + c.label, stored(r.v_series), 9, 3, kNcV, "1D Velocities",
                     c.csv_on(kTypeV));
    if (types[kTypeA]) channel_series("_1d_A.csv", "A ", time_cell, area, 16, 3, kNcA, "1D Flow Areas", c.csv_on(kTypeA));
    if (types[kTypeS] && r.n_structures >= 1) {
      const std::int32_t n = r.n_structures;
      // Structures have no output order: k is both the column and the stored index, for the names
      // as well as for the flows.
      auto sq = [&](std::int32_t i, std::int32_t k) { return nr::series_value(r.sq_series, n, i, k); };
      if (c.csv_on(kTypeS))
        series_file(
            c, c.plot_name("_SQ.csv"),
            header_of(c, time_cell, n,
                      [&](std::int32_t k) { return c.tagged("SQ ", core::at1(r.structure_names, k)); }),
            n, [&](std::int32_t i, std::int32_t k) { return core::edit_f(sq(i, k), 12, 4); });
      nc_put(c, kNcS, false, n, "Structure Flows", sq, kNcMemory);
      // The maxima do not depend on whether the CSV file of structure flows was wanted, only on
      // the data type and on there being a structure.
      write_structure_maxima(c);
      structure_maxima = true;
    }
    if (c.s.want_tsl) write_losses(c);
    if (c.s.want_tsf)
      regime_output(c, "_1d_CF.csv", "Time" + c.label, r.flow_regime_series, r.n_channels, r.n_channels,
                    [&](std::int32_t k) { return c.channel(k); },
                    [&](std::int32_t j) -> const std::string& { return c.channel_id(j); }, kNcCF);
    write_channel_maxima(c);
  }
  // Outside the node and channel blocks, so reporting locations are written even for a network
  // with neither. Each kind returns at once when it has no entries.
  for (int kind = 0; kind < 3; ++kind) write_reporting_locations(c, kind);
  return structure_maxima;
}

// ---- 2013 and vertical forms ----

std::string csv_subfolder_name(const std::string& name) {
  // Puts a csv folder between the folder and the file name and sets the extension again after the
  // stem, so the name keeps a single .csv.
  return core::path_native_separators(core::path_folder(name) + "csv\\" + core::file_stem(name) + ".csv");
}

// Writes levels, flows and velocities without consulting the data types or the CSV switches. The
// first header cell holds the file's own path instead of the run name used in the plot-folder
// files.
void write_2013(const Call& c) {
  core::console_line("Writing 1D .csv time series files in 2013 format... ");
  const nr::Results1d& r = c.r;
  const std::string prefix(core::trim_right(c.names.prefix_1d));
  // Here id takes the column number and does the mapping itself, unlike the id functions of
  // write_vertical, which take a stored index.
  auto one = [&](std::string_view suffix, std::string_view col, std::int32_t n,
                 const std::function<const std::string&(std::int32_t)>& id,
                 const std::function<std::string(std::int32_t, std::int32_t)>& cell) {
    const std::string p = csv_subfolder_name(prefix + std::string(suffix));
    std::string h = quoted(core::trim_right(p)) + "," + quoted("Time");
    for (std::int32_t k = 1; k <= n; ++k)
      h += "," + quoted(core::trim_right(std::string(col) + std::string(core::trim_right(id(k)))));
    series_file(c, p, h, n, cell);
  };
  one("_1d_H.csv", "H ", r.n_output_nodes, [&](std::int32_t k) -> const std::string& { return c.node_id(c.node(k)); },
      [&](std::int32_t i, std::int32_t k) {
        return core::edit_f(nr::series_value(r.h_series, r.n_nodes, i, c.node(k)), 12, 4);
      });
  // Without channels only the level file is produced.
  if (r.n_channels < 1) return;
  auto cid = [&](std::int32_t k) -> const std::string& { return c.channel_id(c.channel(k)); };
  one("_1d_Q.csv", "Q ", r.n_channels, cid, [&](std::int32_t i, std::int32_t k) {
    return core::edit_f(nr::series_value(r.q_series, r.n_channels, i, c.channel(k)), 16, 3);
  });
  one("_1d_V.csv", "V ", r.n_channels, cid, [&](std::int32_t i, std::int32_t k) {
    return core::edit_f(nr::series_value(r.v_series, r.n_channels, i, c.channel(k)), 9, 3);
  });
}

// Writes levels, flows and velocities with three header lines (titles, maxima, minima) above the
// records. A file with more columns than column_limit is split into blocks placed one below the
// other.
void write_vertical(const Call& c) {
  core::console_line("Writing 1D .csv time series files in vertical format... ");
  const nr::Results1d& r = c.r;
  const std::string prefix(core::trim_right(c.names.prefix_1d));
  auto one = [&](std::string_view suffix, std::string_view word, std::string_view col, std::int32_t n,
                 const std::function<std::int32_t(std::int32_t)>& item,
                 const std::function<const std::string&(std::int32_t)>& id,
                 const std::function<real(std::int32_t)>& max, const std::function<real(std::int32_t)>& min,
                 int limit_decimals, const std::function<std::string(std::int32_t, std::int32_t)>& cell) {
    const std::string p = core::path_native_separators(prefix + std::string(suffix));
    CsvFile f(p);
    // Every block repeats its headers and all records for its own columns, so it can be read
    // alone. An empty line separates a later block from the one before.
    for_each_block(n, c.s.column_limit, [&](std::int32_t first, std::int32_t last, bool later) {
      if (later) f.line("");
      // The three header lines each start with two cells, matching the record number and time
      // below them. In the first line these are the range of ids in the block and the kind of
      // item.
      std::string l1 = quoted(core::trim_right(std::string(core::trim_right(id(item(first)))) + " to " +
                                               std::string(core::trim_right(id(item(last)))))) +
                       "," + quoted(core::trim_right(word));
      std::string l2 = quoted(core::trim_right(c.control)) + "," + quoted("");
      std::string l3 = quoted(core::trim_right(p)) + "," + quoted("Time");
      for (std::int32_t k = first; k <= last; ++k) {
        const std::int32_t j = item(k);
        l1 += "," + quoted(core::trim_right(std::string(col) + std::string(core::trim_right(id(j)))));
        l2 += "," + quoted(core::trim_right("Max " + decimals_text(max(j), limit_decimals)));
        l3 += "," + quoted(core::trim_right("Min " + decimals_text(min(j), limit_decimals)));
      }
      f.line(l1);
      f.line(l2);
      f.line(l3);
      for (std::int32_t i = 1; i <= c.n_records; ++i) {
        std::string line = record_cells(i, c.t(i));
        // The cell function gets the stored index here, whereas in series_file it gets the column
        // number. Swapping the two conventions would pick wrong values without any error.
        for (std::int32_t k = first; k <= last; ++k) line += "," + cell(i, item(k));
        f.line(line);
      }
    });
  };
  auto node = [&](std::int32_t k) { return c.node(k); };
  auto chan = [&](std::int32_t k) { return c.channel(k); };
  auto nid = [&](std::int32_t j) -> const std::string& { return c.node_id(j); };
  auto cid = [&](std::int32_t j) -> const std::string& { return c.channel_id(j); };
  one("_1d_H.csv", "Node:", "H ", r.n_output_nodes, node, nid, [&](std::int32_t j) { return r.h_max(j); },
      [&](std::int32_t j) { return r.h_min(j); }, 3,
      [&](std::int32_t i, std::int32_t j) { return core::edit_f(nr::series_value(r.h_series, r.n_nodes, i, j), 12, 4); });
  if (r.n_channels < 1) return;
  // Finds the largest flow magnitude over all channels, so that every flow limit is shown with the
  // same number of decimals. A maximum of 40 and a minimum of -120 give 120: reverse flow counts
  // as well.
  real m = real(0);
  for (std::int32_t j = 1; j <= r.n_channels; ++j) m = std::max({m, r.q_max(j), std::fabs(r.q_min(j))});
  one("_1d_Q.csv", "Channel:", "Q ", r.n_channels, chan, cid, [&](std::int32_t j) { return r.q_max(j); },
      [&](std::int32_t j) { return r.q_min(j); }, decimals_for_value(m), [&](std::int32_t i, std::int32_t j) {
        return core::edit_f(nr::series_value(r.q_series, r.n_channels, i, j), 16, 3);
      });
  one("_1d_V.csv", "Channel:", "V ", r.n_channels, chan, cid, [&](std::int32_t j) { return r.v_max(j); },
      [&](std::int32_t j) { return r.v_min(j); }, 2, [&](std::int32_t i, std::int32_t j) {
        return core::edit_f(nr::series_value(r.v_series, r.n_channels, i, j), 9, 3);
      });
}

// ---- operating controls ----

std::vector<std::string> kind_headers(const nr::OperatingControl& oc) {
  // The number of labels is also the number of values that write_operating_controls reads for this
  // control, so a label added or removed here shifts every later value of the record. Labels start
  // with a space because they are appended directly to the channel id.
  switch (oc.oc_type) {
    case 1: return {" Weir Height", " Weir Width"};
    case 2:
    case 4:
    case 5:
    case 7: return {" Gate Opening"};
    // The gate type decides whether the moving dimension is a height or a width. An unlisted type
    // has no such column, and no value is read for it.
    case 3:
      if (oc.gate_type == 1 || oc.gate_type == 2) return {" Gate Height"};
      if (oc.gate_type == 3 || oc.gate_type == 4) return {" Gate Width"};
      return {};
    case 6: return {};
    case 8:
      if (oc.orifice_shape == 1) return {" Orifice Diameter"};
      if (oc.orifice_shape == 2) return {" Orifice Height", " Orifice Width"};
      return {};
    case 9: return {" Breach Depth", " Top Width", " Bottom Width", " Flow Intact", " Flow Failed"};
    default:
      core::console_line("Should not be here - [wrcsvf_O]");
      gis::gisExits();
  }
}

// The position is the stored status code, 0 to 14, so words must not be reordered. None is longer
// than the 12 characters that the cells are padded to.
const std::array<std::string_view, 15> kStatusWords{"Unknown", "Off",      "On",       "Opening",      "Closing",
                                                    "Steady",  "Closed",   "Fully Open", "Constant",   "Variable",
                                                    "Dry",     "Below Soffit", "Starting", "Stopping", "Pump Curve"};

// Writes one file with a group of columns per controlled channel: status, control variables, the
// quantities of its type, and flow. Header and rows walk the same list, which must match the order
// in which the values were stored.
void write_operating_controls(const Call& c) {
  const nr::Results1d& r = c.r;
  std::string name = std::string(core::trim_right(c.names.prefix_1d)) + "_1d_O.csv";
  // Follows the 2013 switch alone, so with that switch on the file goes to the csv subfolder even
  // when wrcsvf has chosen the horizontal or plot-folder layout.
  name = c.s.layout_2013 ? csv_subfolder_name(name) : core::path_native_separators(name);
  auto& defs = nr::operating_controls().definitions;
  struct Controlled {
    std::int32_t channel;
    // Points into the global definitions, which must not be resized while this list is in use.
    const nr::OperatingControl* oc;
    std::vector<std::string> kinds;
  };
  std::vector<Controlled> controlled;
  for (std::int32_t k = 1; k <= r.n_channels; ++k) {
    const std::int32_t ch = c.channel(k);
    const std::int32_t o = c.net.channel(ch).oc_number;
    // A number outside the table, such as 0, means that the channel has no control here, so it
    // gets no columns.
    if (o < 1 || o > static_cast<std::int32_t>(defs.size())) continue;
    const nr::OperatingControl& oc = core::at1(defs, o);
    controlled.push_back({ch, &oc, kind_headers(oc)});
  }
  CsvFile f(name);
  std::string h = quoted("") + "," + quoted("Time");
  for (const Controlled& x : controlled) {
    const std::string id(core::trim_right(c.channel_id(x.channel)));
    h += "," + quoted(core::trim_right(id + " Status"));
    for (std::int32_t v = 1; v <= x.oc->n_variables; ++v)
      h += "," + quoted(core::trim_right(id + " " + std::string(core::trim_right(x.oc->variable(v).name))));
    for (const std::string& k : x.kinds) h += "," + quoted(core::trim_right(id + k));
    h += "," + quoted(core::trim_right(id + " Flow"));
  }
  f.line(h);
  for (std::int32_t i = 1; i <= c.n_records; ++i) {
    // Each record starts at its own fixed offset, so values left unread in one record do not shift
    // the next. With 10 values per record, record 3 starts at index 20.
    std::size_t p = core::index0(i) * static_cast<std::size_t>(r.oc_values_per_record);
    // Hands out the values strictly in sequence, so the order of the calls below is the storage
    // layout. Past the end of the series it returns 0 and still advances.
    auto next = [&] { return p < r.oc_series.size() ? r.oc_series[p++] : (++p, real(0)); };
    std::string line = record_cells(i, c.t(i));
    for (const Controlled& x : controlled) {
      // The code is stored as a real number and rounded to the nearest integer; anything outside 0
      // to 14 is shown as "Unknown".
      const long code = std::lround(static_cast<double>(next()));
      std::string word(code >= 0 && code <= 14 ? kStatusWords[static_cast<std::size_t>(code)] : kStatusWords[0]);
      // Pads every word to 12 characters, the length of "Below Soffit", so the status cells have
      // equal width.
      word.resize(12, ' ');
      line += ",\"" + word + "\"";
      for (std::int32_t v = 1; v <= x.oc->n_variables; ++v) line += "," + core::edit_f(next(), 19, 6);
      // The flow comes from the channel results and not from the control series, so it must not
      // use up a value of next().
      const real flow = nr::series_value(r.q_series, r.n_channels, i, x.channel);
      for (std::size_t k = 0; k < x.kinds.size(); ++k) {
        real v = next();
        // For a breach, labels 4 and 5 are stored as fractions and written as flows: a fraction of
        // 0.25 with a channel flow of 80 gives 20.
        if (x.oc->oc_type == 9 && k >= 3) v *= flow;  // the intact and failed fractions of the flow
        line += "," + core::edit_f(v, 9, 3);
      }
      line += "," + core::edit_f(flow, 19, 3);
    }
    f.line(line);
  }
}

}  // namespace

// Gives the length of the unit in hours, by which times in hours are divided: 2 hours become 120
// minutes or 7200 seconds. Any code other than 1, 2 or 3 means days, so 36 hours become 1.5.
double time_unit_divisor(std::int32_t u) {
  switch (u) {
    case 1: return 1.0;
    case 3: return 1.0 / 60.0;
    case 2: return 1.0 / 3600.0;
    default: return 24.0;
  }
}

// Uses the same codes and the same fallback to days as time_unit_divisor; the two must be changed
// together. The text has no leading space, so callers add one where they want it.
std::string time_unit_label(std::int32_t u) {
  switch (u) {
    case 1: return "(h)";
    case 3: return "(min)";
    case 2: return "(s)";
    default: return "(days)";
  }
}

// Collects the settings anew from the model options and the control settings at each call. Where
// both define a value, the model option wins if it has been set.
Csv1dSettings csv_1d_settings_from_run() {
  const nr::JoldaOptions& o = nr::jolda_options();
  const commands::ControlSettings& cs = commands::control_settings();
  const commands::SeriesDisplaySettings& sd = cs.series_display;
  Csv1dSettings s;
  s.horizontal = o.csv_horizontal;
  s.plot_folder = cs.map_output.output_approach_2016;
  s.layout_2013 = sd.time_series_output_2013;
  // A code of 0 counts as set and selects days; only a negative one leaves the choice to the
  // control settings.
  s.csv_time_unit = o.csv_time_code >= 0 ? o.csv_time_code : sd.csv_time_unit;
  // Here 0 means not set, unlike the time code above. If neither source gives a positive limit,
  // the next line replaces it with the unlimited value, so later code never sees 0 or less.
  s.column_limit = o.csv_max_columns > 0 ? o.csv_max_columns : sd.csv_maximum_number_columns;
  if (s.column_limit <= 0) s.column_limit = nr::kCsvUnlimitedColumns;
  s.data_types = o.result_types;
  // Without a format command the CSV files are written, as they always were.
  s.csv_selected = sd.time_series_output_csv || !sd.time_series_output_format_given;
  s.nc_selected = sd.time_series_output_nc;
  const of::TsFormatRecord& csv = of::ts_format_records()[1];
  // The format record counts its kinds from 1 and the settings from 0, hence the shift by one. If
  // the record is not active for 1D, csv_kinds keeps its initial values.
  if (csv.active_1d)
    for (int k = 0; k < 6; ++k) s.csv_kinds[static_cast<std::size_t>(k)] = csv.kind_1d[static_cast<std::size_t>(k + 1)];
  s.want_tsmb = control_passes::ts_output_wanted("<TSMB>");
  s.want_tsf = control_passes::ts_output_wanted("<TSF>");
  s.want_tsl = control_passes::ts_output_wanted("<TSL>");
  return s;
}

// Writes the 1D CSV output for the first n_records records. Returns true only if the structure
// maxima file was written, which can happen in the plot-folder layout alone; unit is used only by
// the horizontal layout.
bool wrcsvf(int& unit, std::int32_t n_records, std::int32_t integral_flow_output, bool end_of_run,
            const Csv1dSettings& settings) {
  nr::OutputFileNames& names = nr::output_file_names();
  // The values are matched to the members of Call by position. Divisor and label are taken from
  // the same unit code, which keeps the times and their headers consistent.
  Call c{settings,
         nr::results_1d(),
         nr::network_1d(),
         names,
         std::max(n_records, 0),
         time_unit_divisor(settings.csv_time_unit),
         time_unit_label(settings.csv_time_unit),
         std::string(core::trim(names.simulation_name)),
         std::string(core::trim(names.control_file_1d))};
  bool structure_maxima = false;
  // The first switch that is on decides, in the order horizontal, plot folder, 2013; the vertical
  // layout is used when none is.
  if (settings.horizontal) {
    // The file grows by appending: only the end of the run writes its sections, so run-time
    // calls cannot leave extra copies of them in it.
    if (end_of_run) write_horizontal(c, unit, integral_flow_output);
  } else if (settings.plot_folder) {
    structure_maxima = write_plot_folder(c);
  } else if (settings.layout_2013) {
    write_2013(c);
  } else {
    write_vertical(c);
  }
  // Independent of the layout, and so also reached by a run-time call in horizontal mode that has
  // written no sections.
  if (c.r.n_operating_controls >= 1 && c.r.n_channels >= 1) write_operating_controls(c);
  // Set after the writing, on the shared store and not on the copies used for the file, so that
  // other code can tell these maxima have been output.
  if (structure_maxima) map_output::structure_maxima_run().written = true;
  return structure_maxima;
}

int stored_1d_records() { return static_cast<int>(nr::results_1d().n_records); }

// Called during the run with the number of records so far. The two spans are part of the signature
// but are not used; the data come from the global result store.
void write_1d_csv_at_output(int count, std::span<double>, std::span<std::int32_t>) {
  // Nothing to write until the 1D set-up has sized the store.
  if (nr::results_1d().max_records < 1) return;
  int unit = 0;  // run-time calls never reach the horizontal file
  // The 0 for integral flows has no effect, since only the horizontal sections look at it and
  // end_of_run is false here. The result is dropped because wrcsvf has already marked the
  // structure maxima as written.
  wrcsvf(unit, count, 0, false, csv_1d_settings_from_run());
}

}  // namespace kivran::network_outputs
