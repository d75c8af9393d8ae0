/*
 * Finds how many 1D boundaries of each type there are, and the longest table of each tabled type.
 * The pass over the control file hands over commands, which store the database and event settings
 * in bc_sizing() or open a boundary layer; an open layer is then consumed object by object through
 * step(). Objects that need a table are looked up in the boundary database for their row count
 * before they are added to the sizes. Because the lookup reads the stored settings, those commands
 * must come before the layers that depend on them.
 */
#include "network_reader/bc_sizing_pass.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "boundary_database/bc_database.h"
#include "commands/control_settings.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "network_reader/jcf_pass.h"
#include "network_reader/network_tables.h"

namespace kivran::network_reader {

namespace {

using core::str_contains_nocase;

std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }
std::string right(std::int32_t v, std::size_t n) { return core::pad_left(std::to_string(v), n); }

void screen_and_log(int log_unit, std::string_view text) { core::write_console_and_log(log_unit, text); }

// The layer number links the two entry points: command() sets it and step() works through that
// layer, then returns it to 0. The error flag is a reference, so the caller's variable must
// outlive the object.
class SizingPass {
 public:
  SizingPass(int log_unit, bool& error) : log_unit_(log_unit), error_(error) {}

  // Handles one object per call, and closing the layer takes a call of its own. True means a layer
  // was open at the start of the call, false that there was nothing to do.
  bool step() {
    if (layer_ <= 0) return false;
    if (gis::gis_layer_table()[layer_].end_of_data) {
      gis::gisCloseLayer(layer_);
      layer_ = 0;
      return true;
    }
    gis::GisObject obj;
    if (gis::gisObjectType(layer_, obj)) object(obj);
    return true;
  }

  // The tests are tried in order, so the first that fits takes the command. A command that fits
  // none is left alone.
  void command(const JcfLine& l) {
    BcSizing& b = bc_sizing();
    const std::string& c = l.command;
    if (str_contains_nocase(c, "BC DATABASE")) {
      b.database_file = core::path_join(l.folder, l.value);
    } else if (str_contains_nocase(c, "BC EVENT TEXT")) {
      if (one_d_settings().bc_event_source_used)
        fatal("ERROR 0035 - Cannot use \"BC Event Text\" if \"BC Event Source\" has been used.");
      b.event_text = cut(core::str_adjustl_trim(l.value), 100);
      core::console_line();
      core::console_line("Setting BC Event Text to: " + b.event_text);
      core::console_line();
    } else if (str_contains_nocase(c, "BC EVENT NAME")) {
      if (one_d_settings().bc_event_source_used)
        fatal("ERROR 0035 - Cannot use \"BC Event Name\" if \"BC Event Source\" has been used.");
      // Text beyond 100 characters is dropped. The lookups use the copy in event_name_lookup, so
      // the two must be set together.
      b.event_name = cut(core::str_adjustl_trim(l.value), 100);
      b.event_name_lookup = b.event_name;
      core::console_line();
      core::console_line("Setting BC Event Name to: " + b.event_name);
      core::console_line();
    } else if (core::is_read_gis_command(c, "BC")) {
      const std::string file = core::path_join(l.folder, l.value);
      layer_ = gis::OpenGIS(file, "", "I ", false);
      screen_and_log(log_unit_, "Reading: " + file);
      // Without a positive layer number the header is skipped and step() finds no work.
      if (layer_ > 0) gis::gisReadHeader(layer_);
    } else if (str_contains_nocase(c, "MI READ")) {
      core::console_line(
          "SORRY - Please change all \"MI READ ...\" commands to \"READ MI ...\" in all .jcf/.jbc files.  Thanks.");
      core::gis_exits();
    }
  }

  void report() {
    const BcSizing& b = bc_sizing();
    const std::vector<std::string> lines = {
        "",
        "Allocating space for:",
        right(b.hs, 6) + " HS boundaries",
        right(b.ht, 6) + " HT boundaries with a maximum table size of" + right(b.ht_max, 5),
        right(b.hq, 6) + " HQ boundaries with a maximum table size of" + right(b.hq_max, 5),
        " HX boundaries automatically detected from KIVRAN",
        right(b.qs, 6) + " QC boundaries",
        right(b.qt, 6) + " QT boundaries with a maximum table size of" + right(b.qt_max, 5),
        right(b.qh, 6) + " QH boundaries with a maximum table size of" + right(b.qh_max, 5),
        " QX boundaries automatically detected from KIVRAN"};
    const std::vector<std::string> closing = {"", "Finished allocating space for JOLDA BCs.", ""};
    for (const auto* block : {&lines, &closing}) {
      for (const auto& t : *block) core::console_line(t);
      for (const auto& t : *block) log_line(t);
    }
  }

 private:
  [[noreturn]] static void fatal(std::string_view text) {
    core::post_message(1, text);
    core::gis_exits();
  }
  void log_line(std::string_view t) const {
    if (log_unit_ > 0) core::write_unit_line(log_unit_, t);
  }

  // Reads (or passes over) the object's coordinates; the first pair comes back.
  bool read_coordinates(gis::GisObject& obj, bool keep, double& x1, double& y1) {
    std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
    bool first = false;
    // The parts are read to the last even after the first pair is found, so that the whole object
    // is consumed. If no part has a vertex, x1 and y1 keep the caller's values.
    for (int part = 1; part <= obj.n_sections; ++part) {
      int n = 0;
      double xc = 0, yc = 0, angle = 0, length = 0;
      gis::gisReadObject(layer_, obj, x, y, gis::kMaxGisVertices, n, xc, yc, angle, length, keep);
      if (!first && n > 0) {
        x1 = x[0];
        y1 = y[0];
        first = true;
      }
    }
    return first;
  }

  // The record is read first and the coordinates after it, even for an object that is then
  // ignored, so a new early return must not come before the coordinates are read.
  void object(gis::GisObject& obj) {
    std::string record;
    const bool ok = gis::gisReadRecord(layer_, obj, record, 1000);
    double x1 = core::kNoLocation, y1 = core::kNoLocation;
    if (!obj.is_point && !obj.is_region) {
      const bool located = read_coordinates(obj, true, x1, y1);
      if (!ok) return;
      core::MessageRecord& rec = core::message_record();
      const double mx = located ? x1 : core::kNoLocation, my = located ? y1 : core::kNoLocation;
      const std::string detail = "GIS Object = " + std::string(core::trim(obj.type_name));
      if (one_d_settings().unsupported_object_error) {
        rec.detail(1) = detail;
        core::post_message(1, "ERROR 1099 - Object ignored.  Only Points and Regions used.", {}, {}, mx, my);
        core::gis_exits();
      }
      rec.detail(1) = detail;
      core::post_message(1, "WARNING 1099 - Object ignored.  Only Points and Regions used.", {}, {}, mx, my);
      return;
    }
    if (!ok) {
      read_coordinates(obj, false, x1, y1);
      return;
    }
    read_coordinates(obj, true, x1, y1);
    const std::vector<std::string> items = core::quoted_list_items(record);
    if (items.size() < 3) {
      core::post_message(1, "ERROR 1017 - Reading 1d_bc .mid file", "Erroneous line: " + record);
      core::gis_exits();
    }
    const std::string flags = cut(items[1], 6), name = cut(items[2], 100);
    // A T in either case among the first six characters of the second item leaves the object out
    // of the sizes.
    if (flags.find_first_of("Tt") != std::string::npos) return;
    const std::string type = core::str_upper(cut(items[0], 2));
    const std::string identifier = "Unknown";
    std::int32_t rows = 0;
    // These two take no table from the database, so a blank name is accepted and rows stays 0;
    // other types with a blank name are not counted.
    const bool exchange = type == "HX" || type == "QX";
    if (!exchange) {
      if (core::str_is_blank(name)) return;
      rows = look_up(type, identifier, name);
      // The flag may also have been raised by count() for an earlier object, in which case the run
      // ends here even if this lookup went well.
      if (error_) {
        core::console_line("ERRORS were found.  Search for \"ERROR\" above or in log file.");
        core::gis_exits();
      }
    }
    count(type, rows, identifier, x1, y1);
  }

  // Asks the database for the size alone, with the event text and name in force at this point of
  // the control file, and returns the number of values as the row count.
  std::int32_t look_up(const std::string& type, const std::string& identifier, const std::string& name) {
    const BcSizing& b = bc_sizing();
    boundary_database::BoundaryCall call;
    call.bc_type = type;
    call.is_1d = true;
    call.node_id = identifier;
    call.bc_label = "at Node " + identifier;
    call.bc_name = name;
    call.database_file = b.database_file;
    boundary_database::add_run_events(call, b.event_text, b.event_name_lookup);
    call.size_only = true;
    // "BC Zero Flow" adds its zero points to the series counted.
    call.zero_before = commands::control_settings().bc_events.bc_zero_flow_start;
    call.zero_after = commands::control_settings().bc_events.bc_zero_flow_end;
    call.log_unit = log_unit_;
    call.error_flag = error_;
    boundary_database::extract_boundary_from_database(call);
    // Merged, not assigned, so an error raised earlier survives a lookup that succeeds.
    error_ = error_ || call.error_flag;
    return call.value_count;
  }

  // Three HT objects with tables of 12, 40 and 25 rows give ht = 3 and ht_max = 40, enough for the
  // longest. An unknown type raises the error flag but does not end the run here.
  void count(const std::string& type, std::int32_t rows, const std::string& identifier, double x, double y) {
    BcSizing& b = bc_sizing();
    const auto widen = [rows](std::int32_t& m) { m = std::max(m, rows); };
    if (type == "HS") {
      ++b.hs;
    } else if (type == "HT") {
      ++b.ht;
      widen(b.ht_max);
    } else if (type == "HQ") {
      ++b.hq;
      widen(b.hq_max);
    } else if (type == "QS") {
      ++b.qs;
    } else if (type == "QT") {
      ++b.qt;
      widen(b.qt_max);
    } else if (type == "QH") {
      ++b.qh;
      widen(b.qh_max);
    } else if (type == "RF") {
      // RF can raise the QT table size but adds nothing to the number of QT boundaries.
      widen(b.qt_max);
    } else if (type == "HX" || type == "QX" || type == "RD") {
      // HX and QX come from the 2D model; an RD object names a legacy boundary file whose
      // boundaries this layer pass does not read, so it adds nothing to the sizes.
    } else {
      core::post_message(1, "ERROR 1010 - Unrecognised JOLDA B.C.type " + type + " for node " + identifier, {}, {},
                         x, y);
      error_ = true;
    }
  }

  int log_unit_;
  bool& error_;
  int layer_ = 0;
};

}  // namespace

void read_1d_control_file(int log_unit, bool& error) {
  error = false;
  // Cleared before the pass because count() only adds to or widens what is there.
  bc_sizing().clear_counts();
  SizingPass pass(log_unit, error);
  JcfPassHandler handler;
  // The lambdas hold references to pass, so it must stay alive until run_jcf_pass returns.
  handler.step = [&] { return pass.step(); };
  handler.command = [&](const JcfLine& l) { pass.command(l); };
  run_jcf_pass(handler);
  pass.report();
}

}  // namespace kivran::network_reader
