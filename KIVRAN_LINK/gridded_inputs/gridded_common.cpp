/*
 * Prints progress and error lines for the grid code, ends the run on bad input, and turns grid
 * commands of a control file into a settings record. gauge_grid_command matches a command's text,
 * then reads its value through value_reals or value_ints, and value_ints itself builds on
 * value_reals. Errors do not come back to the caller: the parsers end in grid_fatal, which does
 * not return, so a returned value has passed its checks.
 */
#include "gridded_inputs/gridded_common.h"

#include <cmath>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/interrupt.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::gridded_inputs {

bool verbose() { return commands::control_settings().files.verbose_on; }

void write_both(int log_unit, std::string_view text) { core::write_console_and_log(log_unit, text); }

void write_open(int log_unit, std::string_view text) {
  core::console_text(text);
  if (log_unit > 0) core::write_unit_text(log_unit, text);
}

void write_after_break(int log_unit, std::string_view text) {
  write_both(log_unit, "");
  write_both(log_unit, text);
}

// The text travels in the shared message record, so the lines must be stored before
// gis_write_message is called. An empty detail is not stored and leaves that line of the record as
// it was.
void grid_fatal(std::string_view line1, std::string_view detail1, std::string_view detail2) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  if (!detail1.empty()) rec.detail(1) = std::string(detail1);
  if (!detail2.empty()) rec.detail(2) = std::string(detail2);
  core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
  core::gis_exits();
}

std::vector<double> value_reals(const GaugeGridFile& file, const std::string& value, std::size_t n,
                                const std::string& line) {
  const std::vector<std::string> items = core::free_form_items(value);
  // Too few items end the run here, so the loop below can index up to n - 1. Surplus items are
  // ignored: with n = 2, the value 10 20 30 gives 10 and 20.
  if (items.size() < n) grid_fatal(std::string(file.bad_line) + line);
  std::vector<double> v(n);
  for (std::size_t k = 0; k < n; ++k)
    if (!core::parse_real(core::trim(items[k]), v[k])) grid_fatal(std::string(file.bad_line) + line);
  return v;
}

std::vector<std::int32_t> value_ints(const GaugeGridFile& file, const std::string& value, std::size_t n,
                                     const std::string& line) {
  const std::vector<double> r = value_reals(file, value, n, line);
  std::vector<std::int32_t> v(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Reading through reals lets a whole number with a decimal part of zero pass, while 100.5 is
    // refused. The 2e9 limit lies below the 32-bit maximum of 2147483647, so the cast cannot
    // overflow; a NaN fails the first test because it differs from itself.
    if (r[k] != std::trunc(r[k]) || std::abs(r[k]) > 2e9) grid_fatal(std::string(file.bad_line) + line);
    v[k] = static_cast<std::int32_t>(r[k]);
  }
  return v;
}

bool gauge_grid_command(const GaugeGridFile& file, const std::string& command, const std::string& value,
                        const std::string& line, GaugeGridSettings& s) {
  // Keys match anywhere in the command and in either case, so the first branch whose words occur
  // in it wins.
  const auto has = [&](std::string_view key) { return core::str_contains_nocase(command, key); };
  const auto grid = [&](std::string_view words) {
    return has(std::string(file.grid) + " " + std::string(words));
  };
  if (grid("Cell Size")) {
    s.cell = value_reals(file, value, 1, line)[0];
    // A limit of exactly 0.001 passes; 0.0005, zero and negative sizes are refused when the file
    // has a text for this error.
    if (!file.cell_error.empty() && s.cell < 0.001) grid_fatal(std::string(file.cell_error) + value);
  } else if (grid("Size")) {
    if (has("(X,Y)")) {
      const auto v = value_reals(file, value, 2, line);
      s.size_x = v[0];
      s.size_y = v[1];
    } else if (has("(N,M)")) {
      const auto v = value_ints(file, value, 2, line);
      s.n = v[0];
      s.m = v[1];
    } else {
      grid_fatal(file.size_error);
    }
  } else if (grid("Origin")) {
    const auto v = value_reals(file, value, 2, line);
    s.x0 = v[0];
    s.y0 = v[1];
  } else if (grid("Format")) {
    if (core::str_contains_nocase(value, "ASC"))
      s.format = 1;
    else if (core::str_contains_nocase(value, "FLT"))
      s.format = 2;
    else if (core::str_contains_nocase(value, "NC"))
      s.format = file.netcdf_format;
    else
      grid_fatal(file.format_error);
  } else if (has(file.method_command)) {
    if (core::str_contains_nocase(value, "Poly"))
      s.method = kPolygons;
    else if (core::str_contains_nocase(value, "TIN"))
      s.method = kTriangles;
    else if (core::str_contains_nocase(value, "IDW"))
      s.method = kInverseDistance;
    else
      grid_fatal(file.method_error, "    Found: " + value);
  } else if (has("IDW Maximum Point")) {
    s.idw_points = value_ints(file, value, 1, line)[0];
  } else if (has("IDW Maximum Distance")) {
    s.idw_distance = value_reals(file, value, 1, line)[0];
  } else if (has("IDW Exponent")) {
    s.idw_exponent = value_reals(file, value, 1, line)[0];
  } else {
    // Nothing in the settings has changed at this point, so the caller can try the command
    // elsewhere.
    return false;
  }
  return true;
}

void should_not_be_here(std::string_view tag, int log_unit) {
  write_both(log_unit, "Should not be here " + std::string(tag));
  core::gis_exits();
}

void console_countdown(std::int64_t n) {
  // The long passes over a grid's rows show their progress here; a stop asked for during
  // set-up ends the run at once.
  core::end_setup_if_interrupted();
  core::console_text(core::pad_left(std::to_string(n), 8));
}

std::string int_text(std::int64_t n) { return std::string(core::trim(core::int8_to_text(n))); }
std::string fixed_text(double v, int decimals, std::size_t width) {
  return core::pad_left(core::format_fixed(v, decimals), width);
}
// The value goes through the build's real first, whereas precise_text formats the double as it is.
std::string real_text(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
std::string precise_text(double v) { return std::string(core::trim(core::real_to_text_precise(v))); }

}  // namespace kivran::gridded_inputs
