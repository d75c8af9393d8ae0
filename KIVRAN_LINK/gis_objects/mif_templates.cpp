/*
 * Opens the .mif and .mid files of a layer, checks input layers on the way, and writes or searches
 * .mif headers. For a new layer the domain's extent supplies default bounds, the pair is opened,
 * and the header is then written to the .mif unit, where bounds found in the projection or
 * template replace the defaults. Input layers may also be compared with the run's projection,
 * listed once in a workspace file and checked for their save date, which can send the opening
 * round again. The run settings are shared and carry the list of workspace layers between calls.
 */
#include "gis_objects/mif_templates.h"

#include <algorithm>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/save_date.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_freeform.h"
#include "gis/mif_object_writer.h"
#include "gis/mif_reader.h"

namespace kivran::gis_objects {

namespace {

constexpr std::size_t kDataLineLength = 100;
constexpr std::string_view kBoundsKey = "Bounds (";

// Trimmed, so that "I " counts as input too; the letter must be a capital.
bool is_input_mode(std::string_view mode) { return core::trim(mode) == "I"; }

// Numbered messages of these routines are echoed to the caller's log unit while it runs.
class LogUnitScope {
 public:
  // The log unit is a global setting. A log_unit of 0 or less leaves it alone, and the destructor
  // puts the old value back on every return path.
  explicit LogUnitScope(int log_unit) : saved_(gis::gis_settings().gis_log_unit) {
    if (log_unit > 0) gis::gis_settings().gis_log_unit = log_unit;
  }
  ~LogUnitScope() { gis::gis_settings().gis_log_unit = saved_; }
  LogUnitScope(const LogUnitScope&) = delete;
  LogUnitScope& operator=(const LogUnitScope&) = delete;

 private:
  int saved_;
};

void write_line(int unit, std::string_view text) {
  core::UnitFile* f = core::unit_file(unit);
  // The pointer is used straight after, so this call must not return.
  if (!f) gis::gis_internal_error("[miWriteMifHeader]");
  f->write_line(text);
}

void write_opening_lines(int unit) {
  write_line(unit, "Version 300");
  write_line(unit, "Charset \"WindowsLatin1\"");
  write_line(unit, "Delimiter \",\"");
}

// The text between `open` (exclusive) and the next ")"; npos-safe.
std::string_view bracketed(std::string_view text, std::size_t open, std::size_t& after) {
  // Without a closing bracket the rest of the text is taken and after is its length, so the next
  // search finds nothing.
  const std::size_t close = text.find(')', open);
  after = close == std::string_view::npos ? text.size() : close + 1;
  return text.substr(open, (close == std::string_view::npos ? text.size() : close) - open);
}

// Reads the two corner pairs that follow "Bounds (" in a CoordSys text. False when the
// first pair cannot be read; a text without "Bounds (" leaves the bounds unchanged.
bool read_bounds(std::string_view text, MifBounds& b) {
  // "Bounds (0, 10) (500, 800)" gives xmin 0, ymin 10, xmax 500 and ymax 800.
  const std::size_t at = core::ifind(text, kBoundsKey);
  if (at == std::string_view::npos) return true;
  std::size_t after = 0;
  double low[2] = {0.0, 0.0};
  if (!gis::freeform_reals(bracketed(text, at + kBoundsKey.size(), after), 2, low)) return false;
  b.xmin = low[0];
  b.ymin = low[1];
  const std::size_t open = text.find('(', after);
  if (open == std::string_view::npos) return true;
  double high[2] = {0.0, 0.0};
  // An unreadable second pair is no failure: the new minimum stands and the old maximum is kept.
  if (gis::freeform_reals(bracketed(text, open + 1, after), 2, high)) {
    b.xmax = high[0];
    b.ymax = high[1];
  }
  return true;
}

std::string f15_3(double v) { return core::edit_f_whole(v, 15, 3); }

}  // namespace

void mifOpenLayerPair(std::string_view file_name, int& mif_unit, int& mid_unit,
                      std::string_view mode, int log_unit, MifRunSettings& s) {
  // A mif_unit of -1 on entry asks for the attribute file alone. It is noted before the loop
  // because mif_unit changes inside it.
  const bool attribute_only = mif_unit == -1;
  for (;;) {
    std::string base = core::str_adjustl_trim(file_name);
    bool mid_file = true;
    if (attribute_only) {
      // The file is opened under the name given, and one without the .mid extension skips the
      // workspace and save date steps below.
      mid_file = core::file_extension_lower(base) == ".mid";
    } else {
      const std::string ext = core::file_extension_lower(base);
      // Either extension may be given; both are removed so that the two names share one base.
      if (ext == ".mif" || ext == ".mid") base = core::path_without_extension(base);
      core::open_unit(mif_unit, mode, base + ".mif", 1);
      // Compared for input files only; a blank normalised projection turns the check off.
      if (is_input_mode(mode) && !core::str_is_blank(s.mi_projection_normalised)) {
        std::string coordsys;
        mifFindCoordSysLine(coordsys, mif_unit);
        // The search has read into the header, so the file goes back to its first line for the
        // caller.
        if (core::UnitFile* f = core::unit_file(mif_unit)) f->rewind();
        // Only the line from the file is normalised here; the setting must already be in that
        // form.
        if (gis_normalise_file_name(coordsys) != core::trim(s.mi_projection_normalised)) {
          if (s.projection_check_error) {
            core::post_message(1,
                               "ERROR 0305 - Projection of .mif file is different to that "
                               "specified by the MI Projection == command.",
                               "Use \"MI Projection Check == WARNING\" to change message to a WARNING.");
            core::gis_exits();
          }
          core::post_message(1,
                             "WARNING 0305 - Projection of .mif file is different to that "
                             "specified by the MI Projection == command.");
        }
      }
      base += ".mid";
    }
    core::open_unit(mid_unit, mode, base, 1);
    if (!is_input_mode(mode) || !mid_file) return;

    if (s.workspace_unit > 0) {
      // Named without its extension, so the same layer given as .mif or .mid is listed once.
      const std::string layer = core::path_without_extension(core::str_adjustl_trim(file_name));
      if (std::find(s.workspace_layers.begin(), s.workspace_layers.end(), layer) ==
          s.workspace_layers.end()) {
        if (static_cast<int>(s.workspace_layers.size()) + 1 >= kMaxWorkspaceLayers) {
          const std::string warning =
              "WARNING 0317 - Exceeded limit of input layers for MI workspace (.wor may not be complete)";
          core::console_line(warning);
          if (log_unit > 0)
            if (core::UnitFile* f = core::unit_file(log_unit)) f->write_line(warning);
        }
        // Beyond the capacity the last slot is reused.
        if (static_cast<int>(s.workspace_layers.size()) >= kMaxWorkspaceLayers)
          s.workspace_layers.back() = layer;
        else
          s.workspace_layers.push_back(layer);
        if (core::UnitFile* f = core::unit_file(s.workspace_unit))
          f->write_line(gis::cat({"Open Table \"", layer, "\""}));
      }
    }
    if (!s.save_date_check) return;
    // The companion shares the layer's base name and takes its extension from the settings.
    const std::string companion =
        gis::cat({core::path_without_extension(base), core::trim(s.save_date_extension)});
    // An attribute file opened alone has no .mif unit for the check to close.
    int mif_for_check = attribute_only ? 0 : mif_unit;
    if (core::check_gis_save_date(base, companion, mif_for_check, mid_unit, s.save_date_error,
                                  log_unit)) {
      // Copied back for a pair only, so an attribute-only caller still sees -1.
      if (!attribute_only) mif_unit = mif_for_check;
      return;
    }
    // The user re-exported the layer: open it again.
    mif_unit = attribute_only ? -1 : 0;
    // Both unit numbers are dropped before the next pass, so the check must have closed the files
    // when it returns false.
    mid_unit = 0;
  }
}

// Takes the header from the first source there is: the projection text, the template file, or a
// non-earth system built from the bounds passed in. The first two may change bounds for the
// caller; the third writes them as they are.
void miWriteMifHeader(int mif_unit, std::string_view projection, std::string_view template_path,
                      int log_unit, MifBounds& bounds) {
  LogUnitScope scope(log_unit);
  if (!core::str_is_blank(projection)) {
    write_opening_lines(mif_unit);
    write_line(mif_unit, core::trim(projection));
    // Fails only when "Bounds (" is present and its first pair is unreadable; a projection without
    // bounds is accepted.
    if (!read_bounds(projection, bounds)) {
      const std::string error = "ERROR 0311 - Could not read XY Bounds in MI Projection Line.";
      gis::gis_console_and_log(error);  // the log unit is the caller's while this runs
      core::gis_exits();
    }
    return;
  }
  const std::string template_name(core::trim(template_path));
  if (!template_name.empty() && core::find_input_path(template_name)) {
    int unit = 0;
    core::open_unit(unit, "I ", template_name, 1);
    std::string line;
    while (gis::mif_read_line(unit, line)) {
      // Copying stops before the column list, which belongs to the template's own table.
      if (core::str_contains_nocase(line, "Columns")) break;
      write_line(mif_unit, core::trim_right(line));
      // The result is not used: unreadable bounds in a template leave the caller's values in place
      // and the run goes on.
      if (core::ifind(line, kBoundsKey) != std::string::npos) read_bounds(line, bounds);
    }
    core::close_unit(unit);
    return;
  }
  core::post_message(1, gis::cat({"WARNING 0307 - No MI Projection or mif header file ", template_name, " found."}),
                     "               Non-Earth Coordinates will be used.  [miWriteMifHeader]");
  core::pause_simulation();
  write_opening_lines(mif_unit);
  write_line(mif_unit, gis::cat({"CoordSys NonEarth Units \"m\" Bounds (", f15_3(bounds.xmin), ",",
                                 f15_3(bounds.ymin), ") (", f15_3(bounds.xmax), ",",
                                 f15_3(bounds.ymax), ")"}));
}

MifBounds domain_extent(const DomainFrame& d) {
  // nx and ny include two padding cells, so a 12 by 22 grid has its corners at 10 and 20.
  const double rows = d.nx - 2;
  const double cols = d.ny - 2;
  const double corner_p[4] = {0.0, 0.0, rows, rows};
  const double corner_q[4] = {0.0, cols, 0.0, cols};
  MifBounds b{d.x0, d.y0, d.x0, d.y0};
  // All four corners are tried because on a rotated domain any of them can be the furthest in x or
  // y.
  for (int k = 0; k < 4; ++k) {
    const double x = d.world_x(corner_p[k], corner_q[k]);
    const double y = d.world_y(corner_p[k], corner_q[k]);
    b.xmin = std::min(b.xmin, x);
    b.ymin = std::min(b.ymin, y);
    b.xmax = std::max(b.xmax, x);
    b.ymax = std::max(b.ymax, y);
  }
  return b;
}

void read_header_mif(std::string_view file_name, int log_unit, int& mif_unit, int& mid_unit,
                     std::string_view mode, const DomainFrame& domain) {
  MifRunSettings& s = mif_run_settings();
  const std::string template_path = core::path_folder(s.main_control_file) + "Header.mif";
  MifBounds bounds = domain_extent(domain);
  // Set to 0 so that a leftover -1 cannot ask for the attribute file alone.
  mif_unit = 0;
  mid_unit = 0;
  mifOpenLayerPair(file_name, mif_unit, mid_unit, mode, log_unit, s);
  // The header needs the unit opened above. Bounds it reads go to the local copy and do not reach
  // the caller.
  miWriteMifHeader(mif_unit, s.mi_projection, template_path, log_unit, bounds);
}

// Reads on from the current position and stops just after the line found. When there is none,
// result is left unchanged and the run continues after a warning.
void mifFindCoordSysLine(std::string& result, int mif_unit) {
  std::string line;
  while (gis::mif_read_line(mif_unit, line)) {
    if (core::str_contains_nocase(line, "CoordSys")) {
      result = std::string(core::trim(line));
      return;
    }
  }
  core::post_message(1, "WARNING 0306 - Problems finding CoordSys line in .mif file");
}

bool mifFindDataLine(int mif_unit) {
  if (core::UnitFile* f = core::unit_file(mif_unit)) {
    // The search works from any position in the file. On success the unit stands just after the
    // line found, ready for the first object.
    f->rewind();
    std::string line;
    while (gis::mif_read_line(mif_unit, line)) {
      // Only the first 100 characters are searched, so the word further along a line is not seen.
      if (line.size() > kDataLineLength) line.resize(kDataLineLength);
      if (core::str_contains_nocase(line, "Data")) return true;
    }
  }
  // Reached both when the unit is not open and when no line matches; the caller must test the
  // result before reading objects.
  core::post_message(1, "WARNING 0313 - Problems finding start of data in .mif file");
  core::pause_simulation();
  return false;
}

}  // namespace kivran::gis_objects
