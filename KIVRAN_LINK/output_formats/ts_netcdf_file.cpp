/*
 * Writes the time series of a run to a single netCDF-4 file, whose ids, sizes and names live in
 * one shared record. set_ts_output_flags and ts_nc_count_po first decide what is wanted and how
 * many locations there are; ts_nc_create then turns those flags and counts into dimensions and
 * variables. Times and names are written next, the 2D values at the end by ts_nc_write_final, and
 * ts_nc_close finishes. Undefined ids are negative, and most steps use that to leave a part out.
 * Each series is a row: location first, time second.
 */
#include "output_formats/ts_netcdf_file.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <new>

#include "control_passes/output_selection.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "map_output/nc_raster_file.h"
#include "output_formats/netcdf_check.h"

namespace kivran::output_formats {
namespace {

// The one file record behind every function here that takes no ncid. An ncid of 0 means that no
// file is open.
TsNcFile g_file;

// Record 3 is the netCDF one, the same number that ts_format_keyword returns for "NC".
TsFormatRecord& nc_record() { return ts_format_records()[3]; }

void both(int log_unit, std::string_view text) { core::write_console_and_log(log_unit, text); }

using core::trimmed;

// Type 0 matches no kind, even if a kind has 0 in an unused code slot; without that test an empty
// location would be counted there.
bool matches(const Ts2dKind& kind, std::int32_t type) {
  return type != 0 && (type == kind.po_codes[0] || type == kind.po_codes[1]);
}

// Every location of a kind, in the file's order; `f(name, series)`.
template <class F>
void for_each_location(const TsPoInputs& po, int kind, F&& f) {
  // Counting, names and values all go through this walk, and the n-th call must mean the same
  // location each time, as that is what ties a name to its row. A change to a filter here
  // therefore changes all three together, and the inputs must keep their order and types between
  // the calls.
  const Ts2dKind& k = ts_nc_tables().kind_2d[static_cast<std::size_t>(kind)];
  if (po.quadtree) {
    // An object yields a location for each of its types that matches, all under the object's name.
    // A type without a series is passed as null rather than skipped, so it keeps its row.
    for (const QtPoObject& o : po.objects)
      for (std::size_t t = 0; t < o.types.size(); ++t)
        if (matches(k, o.types[t])) f(o.name, t < o.series.size() ? &o.series[t] : nullptr);
    return;
  }
  // In this layout a location marked skip, or with a count below 1, is left out altogether and
  // takes no row.
  for (const std::vector<PoLocation>& domain : po.domains)
    for (const PoLocation& e : domain)
      if (matches(k, e.type) && !e.skip && e.count >= 1) f(e.name, &e.series);
}

// Must not return: allocate has no value to give back after calling it.
[[noreturn]] void allocation_failed(std::string_view message) {
  core::post_message(1, message);
  core::gis_exits();
}

// Elements start value-initialised, so numbers are 0 and texts are empty. Running out of memory
// ends the run with the caller's message instead of an exception.
template <class T>
std::vector<T> allocate(std::size_t n, std::string_view message) {
  try {
    return std::vector<T>(n);
  } catch (const std::bad_alloc&) {
    allocation_failed(message);
  }
}

constexpr std::string_view kSeriesMemory =
    "ERROR 1362 - Could not allocate temporary memory (RAM) for NetCDF 1D timeseries data.";

// Stops the run before the library is handed an id that was never defined. NetCDF ids count from
// 0, so 0 is a good id and only negative ones are refused.
void check_defined(int varid) {
  if (varid >= 0) return;
  core::console_line("Should not be here writing to NetCDF - variable <= 0, please contact " +
                     std::string(core::kSupportContact));
  core::gis_exits();
}

// The library reads a length of 0 as NC_UNLIMITED, which is why the node, channel, structure and
// loss dimensions are asked for only when their count is above 0. The call text is what an error
// report names.
int define_dim(const char* name, std::size_t length, std::string_view call) {
  int id = kTsNotDefined;
  netcdf_check(nc_def_dim(g_file.ncid, name, length, &id), call);
  return id;
}

// A variable with the file's compression (deflate with byte shuffling above level 0) or
// none.
int define_var(const std::string& name, nc_type type, std::initializer_list<int> dims, int deflate,
               std::string_view call) {
  int id = kTsNotDefined;
  const std::vector<int> d(dims);
  // Dimensions are given slowest first, so {location, time} keeps the whole series of a location
  // together in the file.
  netcdf_check(nc_def_var(g_file.ncid, name.c_str(), type, static_cast<int>(d.size()), d.data(), &id), call);
  if (deflate > 0) netcdf_check(nc_def_var_deflate(g_file.ncid, id, 1, 1, deflate), call);
  return id;
}

// The 0 keeps filling switched on. It has to come before any data is written, and the variable
// must be of the same float type as the fill value.
void define_fill(int varid, std::string_view call) {
  netcdf_check(nc_def_var_fill(g_file.ncid, varid, 0, &g_file.fill_value), call);
}

void put_text_attribute(int varid, const char* name, const std::string& value, std::string_view call) {
  // The length is passed explicitly, so the attribute is stored without a terminating null.
  netcdf_check(nc_put_att_text(g_file.ncid, varid, name, value.size(), value.c_str()), call);
}

// Loss columns per channel by its element code.
std::int32_t loss_columns(std::span<const std::int32_t> codes) {
  std::int32_t n = 0;
  // Codes 2, 3 and 7 take three columns, 12, 20 and 22 take two, and any other takes one. Channels
  // with codes 2, 12 and 1 thus need 3 + 2 + 1 = 6.
  for (const std::int32_t c : codes) n += (c == 2 || c == 3 || c == 7) ? 3 : (c == 12 || c == 20 || c == 22) ? 2 : 1;
  return n;
}

}  // namespace

// The caller sets the file name, time unit and the numbers of times, nodes, channels and
// structures through this before ts_nc_create, which reads them but does not set them.
TsNcFile& ts_nc_file() { return g_file; }

namespace {
// A file a test left open is closed, whatever the library says of it, and the record made
// afresh.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  if (g_file.ncid != 0) nc_close(g_file.ncid);
  g_file = TsNcFile{};
});
}  // namespace

// Only forgets the record and does not close the file, so ts_nc_close has to come first or the
// open id is lost.
void TsNcFile::reset() { *this = TsNcFile{}; }

// The first match wins, in this order: a text holding both CSV and NC gives 1. Case is ignored,
// and 0 means that no format was named.
int ts_format_keyword(std::string_view text) {
  if (core::str_contains_nocase(text, "CSV")) return 1;
  if (core::str_contains_nocase(text, "JOF")) return 2;
  if (core::str_contains_nocase(text, "NC")) return 3;
  return 0;
}

// Must run before ts_nc_create, which defines no 1D dimension or variable unless active_1d is set.
void set_ts_output_flags() {
  const TsNcTables& t = ts_nc_tables();
  for (int r = 1; r <= kTsFormats; ++r) {
    TsFormatRecord& rec = ts_format_records()[static_cast<std::size_t>(r)];
    rec.active_1d = false;
    for (int k = 1; k <= kTs1dKinds; ++k) {
      const std::string code = trimmed(t.kind_1d[static_cast<std::size_t>(k)].code);
      // The code is looked for anywhere in the type list, so "H Q S V" switches on each kind whose
      // code occurs in it. It is trimmed first because padding blanks would spoil the match.
      const bool on = core::str_contains_nocase(rec.types_1d, code);
      rec.kind_1d[static_cast<std::size_t>(k)] = on;
      rec.active_1d = rec.active_1d || on;
    }
    // These kinds can also be switched on by the output selection. That leaves active_1d as the
    // loop made it, so they alone do not make a record's 1D output active.
    if (control_passes::ts_output_wanted("<TSMB>")) rec.kind_1d[7] = true;
    if (control_passes::ts_output_wanted("<TSL>")) rec.kind_1d[8] = true;
    if (control_passes::ts_output_wanted("<TSF>")) rec.kind_1d[9] = rec.kind_1d[10] = true;
  }
}

// Has to run before ts_nc_create, which sizes the 2D dimensions from these counts. A kind without
// locations is passed over, leaving its flag and count as they were.
void ts_nc_count_po(const TsPoInputs& po) {
  TsFormatRecord& rec = nc_record();
  for (int k = 1; k <= kTs2dKinds; ++k) {
    std::int32_t n = 0;
    for_each_location(po, k, [&](const std::string&, const std::vector<double>*) { ++n; });
    if (n <= 0) continue;
    rec.count_2d[static_cast<std::size_t>(k)] = n;
    rec.kind_2d[static_cast<std::size_t>(k)] = true;
    core::console_line("debug - po type = " + ts_nc_tables().kind_2d[static_cast<std::size_t>(k)].name.variable +
                       ", count= " + trimmed(core::int_to_text(n)));
  }
}

// Works in a fixed order, since variables refer to the ids of dimensions defined before them:
// clear the ids, create the file, define dimensions, attributes and variables, then end define
// mode. Along the way it switches off 1D kinds that turn out to have nowhere to go, so the flags
// are final only once it returns.
void ts_nc_create(int log_unit, std::int32_t rl_points, std::int32_t rl_lines, std::int32_t rl_regions,
                  std::string_view simulation_name, std::string_view build_text, int deflate_level,
                  std::span<const std::int32_t> channel_element_codes) {
  TsNcFile& f = g_file;
  TsFormatRecord& rec = nc_record();
  const TsNcTables& t = ts_nc_tables();
  // Every id is cleared first because the code below, and the writers later, take an id of 0 or
  // more as defined; one left from an earlier file would be used in this one.
  f.dim_time = f.dim_char = f.dim_node = f.dim_channel = f.dim_structure = f.dim_loss = f.dim_regime = kTsNotDefined;
  f.dim_rl.fill(kTsNotDefined);
  f.dim_po.fill(kTsNotDefined);
  f.var_time = f.var_node_names = f.var_channel_names = f.var_loss_names = kTsNotDefined;
  f.var_1d.fill(kTsNotDefined);
  f.var_2d.fill(kTsNotDefined);
  f.var_2d_names.fill(kTsNotDefined);
  f.var_rl.fill(kTsNotDefined);
  f.var_rl_names.fill(kTsNotDefined);

  // The leading 0 is a filler, so that types 1 to 3 can be used directly as indexes.
  const std::array<std::int32_t, kTsRlTypes + 1> rl_count{0, rl_points, rl_lines, rl_regions};
  rec.active_rl = rl_points + rl_lines + rl_regions > 0;
  for (int r = 1; r <= kTsRlTypes; ++r) rec.rl[static_cast<std::size_t>(r)] = rl_count[static_cast<std::size_t>(r)] >= 1;

  both(log_unit, "Creating NetCDF file \"" + f.file_name + "\"");
  // Without NC_NOCLOBBER an existing file of this name is overwritten. The netCDF-4 format is
  // needed for the deflate compression used below.
  netcdf_check(nc_create(f.file_name.c_str(), NC_NETCDF4, &f.ncid), "nf90_create");
  both(log_unit, "  Created.");

  // Dimensions.
  both(log_unit, "Defining dimensions in NetCDF file...");
  // A negative number of times is raised to 0, as it would otherwise turn into a huge unsigned
  // length.
  f.dim_time = define_dim("ntime", static_cast<std::size_t>(std::max(f.n_times, 0)), "nf90_def_dim(time)");
  f.dim_char = define_dim("max_char_len", kTsNameLength, "nf90_def_dim(time)");
  const bool one_d = rec.active_1d;
  if (one_d && f.n_nodes > 0) f.dim_node = define_dim("nnode", static_cast<std::size_t>(f.n_nodes), "nf90_def_dim(node)");
  if (one_d && f.n_channels > 0)
    f.dim_channel = define_dim("nchannel", static_cast<std::size_t>(f.n_channels), "nf90_def_dim(channel)");
  // With no structures the kind is switched off here, so nothing later expects a variable for it.
  if (one_d && rec.kind_1d[5]) {
    if (f.n_structures > 0)
      f.dim_structure = define_dim("nstructure", static_cast<std::size_t>(f.n_structures), "nf90_def_dim(structure)");
    else
      rec.kind_1d[5] = false;
  }
  const bool losses = one_d && control_passes::ts_output_wanted("<TSL>") && f.n_channels > 0;
  // The dimension counts loss columns, not channels, as a channel may need up to three. It stays
  // undefined if the sum is 0, and kind 8 is then dropped further down.
  if (losses) {
    const std::int32_t n = loss_columns(channel_element_codes);
    if (n > 0) f.dim_loss = define_dim("nlosscolumns", static_cast<std::size_t>(n), "nf90_def_dim(loss columns)");
  }
  if (one_d && control_passes::ts_output_wanted("<TSF>"))
    f.dim_regime = define_dim("flow_regime_char_len", 2, "nf90_def_dim(flow regime char len)");
  // Each type present gets its own dimension, named "n" plus its trimmed code and as long as its
  // count.
  if (rec.active_rl)
    for (int r = 1; r <= kTsRlTypes; ++r)
      if (rec.rl[static_cast<std::size_t>(r)])
        f.dim_rl[static_cast<std::size_t>(r)] =
            define_dim(("n" + trimmed(t.rl_type[static_cast<std::size_t>(r)].code)).c_str(),
                       static_cast<std::size_t>(rl_count[static_cast<std::size_t>(r)]), "nf90_def_dim(RL)");
  // The length is the count made by ts_nc_count_po, and the writers size their buffers from that
  // same count, so it must not change in between.
  for (int k = 1; k <= kTs2dKinds; ++k)
    if (rec.kind_2d[static_cast<std::size_t>(k)])
      f.dim_po[static_cast<std::size_t>(k)] =
          define_dim(("npo_" + trimmed(t.kind_2d[static_cast<std::size_t>(k)].name.code)).c_str(),
                     static_cast<std::size_t>(rec.count_2d[static_cast<std::size_t>(k)]), "nf90_def_dim(PO)");
  both(log_unit, "  Finished defining dimensions in NetCDF file.");

  // Global attributes.
  both(log_unit, "Adding Global Attributes to NetCDF file...");
  put_text_attribute(NC_GLOBAL, "simulation_name", trimmed(simulation_name), "nf90_put_att");
  put_text_attribute(NC_GLOBAL, "kivran_build", trimmed(build_text), "nf90_put_att");
  const int version = 1;
  netcdf_check(nc_put_att_int(f.ncid, NC_GLOBAL, "version", NC_INT, 1, &version), "nf90_put_att");
  put_text_attribute(NC_GLOBAL, "comment", "contains Time Series KIVRAN output: " + std::to_string(version),
                     "nf90_put_att");
  both(log_unit, "  Finished adding Global Attrbutes to NetCDF file.");

  // Variables.
  both(log_unit, "Defining variables in NetCDF file...");
  f.var_time = define_var("time", NC_DOUBLE, {f.dim_time}, deflate_level, "nf90_def_var(time)");
  put_text_attribute(f.var_time, "units", map_output::nc_time_units_text(f.time_unit, f.reference_time),
                     "nf90_put_att(time - unit)");
  put_text_attribute(f.var_time, "axis", "T", "nf90_put_att(time - axis)");
  if (f.dim_node >= 0)
    f.var_node_names =
        define_var("node_names", NC_CHAR, {f.dim_node, f.dim_char}, deflate_level, "nf90_def_var(node_names)");
  if (f.dim_channel >= 0)
    f.var_channel_names =
        define_var("channel_names", NC_CHAR, {f.dim_channel, f.dim_char}, 0, "nf90_def_var(channel_names)");
  // Both tests are needed: losses may be wanted while the channels add up to no columns.
  if (losses && f.dim_loss >= 0)
    f.var_loss_names =
        define_var("names_losses_1d", NC_CHAR, {f.dim_loss, f.dim_char}, 0, "nf90_def_var(loss_column_names)");
  if (one_d) {
    // The location dimension of each 1D kind.
    const int location[kTs1dKinds + 1] = {kTsNotDefined, f.dim_channel, f.dim_node, f.dim_node, f.dim_channel,
                                          f.dim_structure, f.dim_channel, f.dim_node, f.dim_loss, f.dim_node,
                                          f.dim_channel};
    for (int k = 1; k <= kTs1dKinds; ++k) {
      const std::size_t s = static_cast<std::size_t>(k);
      if (!rec.kind_1d[s]) continue;
      // A kind whose location dimension was not defined is switched off instead of failing in the
      // library. Without nodes, for example, kinds 2, 3, 7 and 9 all go. Kinds 9 and 10 also need
      // the dimension for their text length.
      if (location[k] < 0 || ((k == 9 || k == 10) && f.dim_regime < 0)) {
        rec.kind_1d[s] = false;
        continue;
      }
      const std::string name = trimmed(t.kind_1d[s].variable);
      if (k == 9 || k == 10) {
        // Text with a third dimension for its characters. It gets no fill value, because the
        // record's fill value is a float and would not suit a character variable.
        f.var_1d[s] = define_var(name, NC_CHAR, {location[k], f.dim_time, f.dim_regime}, deflate_level,
                                 "nf90_def_var(res_1d)");
      } else {
        f.var_1d[s] = define_var(name, NC_FLOAT, {location[k], f.dim_time}, deflate_level, "nf90_def_var(res_1d)");
        define_fill(f.var_1d[s], "nf90_def_var_fill(res_1d)");
      }
    }
  }
  // Each 2D kind gets a pair of variables over the same location dimension, so entry m of the
  // names belongs to row m of the values.
  for (int k = 1; k <= kTs2dKinds; ++k) {
    const std::size_t s = static_cast<std::size_t>(k);
    if (!rec.kind_2d[s]) continue;
    const std::string name = trimmed(t.kind_2d[s].name.variable);
    f.var_2d_names[s] =
        define_var("name_" + name, NC_CHAR, {f.dim_po[s], f.dim_char}, deflate_level, "nf90_def_var(name_2d)");
    f.var_2d[s] = define_var(name, NC_FLOAT, {f.dim_po[s], f.dim_time}, deflate_level, "nf90_def_var(res_2d)");
    define_fill(f.var_2d[s], "nf90_def_var_fill(res_2d)");
  }
  for (int r = 1; r <= kTsRlTypes; ++r) {
    const std::size_t s = static_cast<std::size_t>(r);
    if (!rec.rl[s]) continue;
    const std::string name = trimmed(t.rl_type[s].variable);
    f.var_rl_names[s] =
        define_var("name_" + name, NC_CHAR, {f.dim_rl[s], f.dim_char}, deflate_level, "nf90_def_var(name_rl)");
    f.var_rl[s] = define_var(name, NC_FLOAT, {f.dim_rl[s], f.dim_time}, deflate_level, "nf90_def_var(RL)");
    define_fill(f.var_rl[s], "nf90_def_var_fill(RL)");
  }
  both(log_unit, "  Finished defining variables in NetCDF file.");
  // Definitions end here; the functions that write times, names and values come after it.
  netcdf_check(nc_enddef(f.ncid), "nf90_enddef");
}

// Start is in hours and the interval in seconds, whatever the file's unit. With a start of 1 hour
// and an interval of 900 s, the third time (k = 2) is 1.5 in hours, 90 in minutes and 0.0625 in
// days.
void ts_nc_write_time(int log_unit, double start_hours, double interval_s) {
  TsNcFile& f = g_file;
  both(log_unit, "Writing times to NetCDF file...");
  const std::size_t n = static_cast<std::size_t>(std::max(f.n_times, 0));
  std::vector<double> times =
      allocate<double>(n, "ERROR 0184 - Unable to allocate temporary memory for TS NetCDF output (names).");
  for (std::size_t i = 0; i < n; ++i) {
    // Each time is worked out from its index rather than added to the one before, so rounding does
    // not build up over a long run.
    const double k = static_cast<double>(i);
    if (core::str_equal_nocase(f.time_unit, "hours")) {
      times[i] = start_hours + k * interval_s / 3600.0;
    } else if (core::str_equal_nocase(f.time_unit, "minutes")) {
      times[i] = 60.0 * start_hours + k * interval_s / 60.0;
    } else if (core::str_equal_nocase(f.time_unit, "days")) {
      times[i] = start_hours / 24.0 + k * interval_s / 86400.0;
    } else {
      core::console_line("Should not be here ts_nc_write_time [please contact " + std::string(core::kSupportContact) +
                         "]");
      core::gis_exits();
    }
  }
  check_defined(f.var_time);
  // This call writes the whole variable, so the array must be as long as the time dimension;
  // n_times may not change after ts_nc_create.
  netcdf_check(nc_put_var_double(f.ncid, f.var_time, times.data()), "nf90_put_var (time)");
  netcdf_sync(f.ncid);
  both(log_unit, "  Finished writing times to NetCDF file.");
}

// Without 1D output, or without nodes or channels, the ids are negative and that list is left
// unwritten.
void ts_nc_write_1d_names(std::span<const std::string> node_ids, std::span<const std::string> channel_ids) {
  const TsNcFile& f = g_file;
  if (f.var_node_names >= 0) ts_nc_put_text(f.ncid, f.var_node_names, kTsNameLength, node_ids, "node_names");
  if (f.var_channel_names >= 0)
    ts_nc_put_text(f.ncid, f.var_channel_names, kTsNameLength, channel_ids, "channel_names");
}

void ts_nc_write_names(const TsPoInputs& po) {
  const TsNcFile& f = g_file;
  for (int k = 1; k <= kTs2dKinds; ++k) {
    const std::size_t s = static_cast<std::size_t>(k);
    if (!nc_record().kind_2d[s]) continue;
    std::vector<std::string> names =
        allocate<std::string>(static_cast<std::size_t>(nc_record().count_2d[s]), kSeriesMemory);
    std::size_t m = 0;
    for_each_location(po, k, [&](const std::string& name, const std::vector<double>*) {
      // The names are sized from the earlier count. Further locations are dropped rather than
      // written past the end, and missing ones stay empty and end up as blanks.
      if (m < names.size()) names[m++] = name;
    });
    ts_nc_put_text(f.ncid, f.var_2d_names[s], kTsNameLength, names, ts_nc_tables().kind_2d[s].name.variable);
  }
}

// Writes each 2D kind in one go from the complete series, so it belongs at the end of the run,
// when they hold all their times.
void ts_nc_write_final(const TsPoInputs& po) {
  const TsNcFile& f = g_file;
  const std::size_t nt = static_cast<std::size_t>(std::max(f.n_times, 0));
  for (int k = 1; k <= kTs2dKinds; ++k) {
    const std::size_t s = static_cast<std::size_t>(k);
    if (!nc_record().kind_2d[s]) continue;
    const std::size_t n = static_cast<std::size_t>(nc_record().count_2d[s]);
    std::vector<float> values = allocate<float>(nt * n, kSeriesMemory);
    // Filled first, so a location without a series, or with one shorter than the time axis, shows
    // the fill value and not a 0 that looks like a result.
    std::fill(values.begin(), values.end(), f.fill_value);
    std::size_t m = 0;
    for_each_location(po, k, [&](const std::string&, const std::vector<double>* series) {
      if (m >= n) return;
      // A row per location: with nt = 3, the second value (i = 1) of the second location (m = 1)
      // goes to index 1 * 3 + 1 = 4. Values beyond nt are ignored.
      if (series != nullptr)
        for (std::size_t i = 0; i < std::min(nt, series->size()); ++i)
          values[m * nt + i] = static_cast<float>((*series)[i]);
      // Moves on even when the series was null, to stay in step with the names.
      ++m;
    });
    ts_nc_put_real(f.ncid, f.var_2d[s], nt, n, values, ts_nc_tables().kind_2d[s].name.variable);
  }
}

void ts_nc_close() {
  // The id is set to 0 afterwards, so a second call, or one with no file open, does nothing.
  if (g_file.ncid != 0) netcdf_check(nc_close(g_file.ncid), "nf90_close");
  g_file.ncid = 0;
}

namespace {
// The counts clamped to the variable's dimension lengths, so a caller holding more names or
// times than the file has room for writes what fits.
template <std::size_t N>
void clamp_to_dims(int ncid, int varid, std::array<std::size_t, N>& count, std::string_view label) {
  int ndims = 0;
  std::array<int, NC_MAX_VAR_DIMS> dims{};
  netcdf_check(nc_inq_varndims(ncid, varid, &ndims), "nf90_inquire_variable (" + std::string(label) + ")");
  netcdf_check(nc_inq_vardimid(ncid, varid, dims.data()), "nf90_inquire_variable (" + std::string(label) + ")");
  // Stops at the smaller of the variable's dimensions and the counts held, so a count beyond the
  // variable's last dimension is left alone.
  for (int d = 0; d < std::min<int>(ndims, static_cast<int>(N)); ++d) {
    std::size_t len = 0;
    netcdf_check(nc_inq_dimlen(ncid, dims[static_cast<std::size_t>(d)], &len), "nf90_inquire_dimension");
    count[static_cast<std::size_t>(d)] = std::min(count[static_cast<std::size_t>(d)], len);
  }
}
}  // namespace

// Expects the values location by location, n_times of them for each, and writes from the first
// location and time on.
void ts_nc_put_real(int ncid, int varid, std::size_t n_times, std::size_t n_locations, std::span<const float> data,
                    std::string_view label) {
  check_defined(varid);
  // Checked before anything is read, since the library gets only a pointer and cannot tell where
  // the data ends.
  if (data.size() < n_times * n_locations) {
    core::console_line("Should not be here writing to NetCDF - too few values for " + std::string(label));
    core::gis_exits();
  }
  // Only the block the caller holds: a series of fewer records than the time axis leaves the
  // later times at their fill value instead of being read past its end.
  std::array<std::size_t, 2> start{0, 0}, count{n_locations, n_times};
  if (n_locations == 0 || n_times == 0) return;
  clamp_to_dims(ncid, varid, count, label);
  std::vector<float> block;
  // The library expects the rows packed, so when fewer times fit, each row's start has to be moved
  // together. With 2 locations of 5 times and room for 3, the second row is taken from index 5 and
  // put at index 3. Fewer locations alone need no copy, as the rows that fit already lie at the
  // front.
  if (count[1] < n_times) {  // the rows cut to the file's times
    block.resize(count[0] * count[1]);
    for (std::size_t k = 0; k < count[0]; ++k)
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(k * n_times), count[1],
                  block.begin() + static_cast<std::ptrdiff_t>(k * count[1]));
    // From here the data points into block, which is declared outside this branch so that it lives
    // until the write.
    data = block;
  }
  netcdf_check(nc_put_vara_float(ncid, varid, start.data(), count.data(), data.data()),
               "nf90_put_var (" + std::string(label) + ")");
}

void ts_nc_put_text(int ncid, int varid, std::size_t width, std::span<const std::string> texts,
                    std::string_view label) {
  // A plain list is the case of a single row holding all the texts.
  ts_nc_put_text3(ncid, varid, width, texts.size(), 1, texts, label);
}

void ts_nc_put_text3(int ncid, int varid, std::size_t width, std::size_t n1, std::size_t n2,
                     std::span<const std::string> texts, std::string_view label) {
  check_defined(varid);
  // Every text gets a field of exactly width characters, padded with blanks and without a
  // terminator. Longer ones are cut, and fields without a text stay blank.
  std::string buffer(width * n1 * n2, ' ');
  for (std::size_t i = 0; i < std::min(texts.size(), n1 * n2); ++i)
    texts[i].copy(buffer.data() + i * width, std::min(width, texts[i].size()));
  if (buffer.empty()) return;
  // The block the caller holds, n2 rows of n1 texts (or n1 texts for a name variable).
  int ndims = 0;
  netcdf_check(nc_inq_varndims(ncid, varid, &ndims), "nf90_inquire_variable (" + std::string(label) + ")");
  std::array<std::size_t, 3> start{0, 0, 0}, count{n2, n1, width};
  // A name variable has only location and character dimensions, so the rows are flattened into one
  // list. The last 0 is not used, as both the clamping and the write go by the variable's two
  // dimensions.
  if (ndims == 2) count = {n1 * n2, width, 0};
  // The layout of the buffer as filled, needed to find the texts in it once the counts have been
  // cut.
  const std::array<std::size_t, 3> held = count;
  clamp_to_dims(ncid, varid, count, label);
  if (count != held) {  // a block cut to the file's sizes, row by row of the held layout
    std::string cut;
    const std::size_t rows = ndims == 2 ? count[0] : count[0] * count[1];
    for (std::size_t r = 0; r < rows; ++r) {
      // The number of the r-th kept text within the held layout. With rows of 3 texts held and
      // room for 2, r = 2 gives (2 / 2) * 3 + 0 = 3, the first text of the second row. If no text
      // fits, rows is 0 and the division is not reached.
      const std::size_t a = ndims == 2 ? r : (r / count[1]) * held[1] + r % count[1];
      const std::size_t w = ndims == 2 ? held[1] : held[2];
      // The step uses the held width and the length the file's width, so a narrower file shortens
      // each text without shifting the next.
      cut += buffer.substr(a * w, ndims == 2 ? count[1] : count[2]);
    }
    buffer = cut;
  }
  netcdf_check(nc_put_vara_text(ncid, varid, start.data(), count.data(), buffer.data()),
               "nf90_put_var (" + std::string(label) + ")");
}

}  // namespace kivran::output_formats
