/*
 * Reads one domain's control file command by command into the parameters held in the shared
 * morphology state and into the per-cell arrays of the domain's slices. A loop takes lines from
 * the innermost open file, splits them at "==" and hands them to a chain of keyword tests, which
 * set a number, a switch or a spatial property. Defaults go in before the first line, and commands
 * then change them in file order. After the last line the numbers are checked and echoed to the
 * log. A value that cannot be read ends the run.
 */
#include "mor_control_file.h"

#include <algorithm>
#include <array>
#include <string_view>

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
#include "gis/gis_open.h"
#include "gis/mif_freeform.h"
#include "gis/mif_reader.h"
#include "mor_gis_cells.h"

namespace kivran::morphology {

namespace {

using core::str_contains_nocase;
using core::trimmed;

bool has(std::string_view text, std::string_view word) { return str_contains_nocase(text, word); }

std::string f_text(double v, int width, int decimals) { return core::edit_f(v, width, decimals); }

void both(int log_unit, std::string_view text) { core::write_console_and_log(log_unit, text); }

struct Attribute {
  std::string_view keyword;
  Slice slice;  // kBedLimit + 1 for the integer code
  std::string_view display;
};
// Marks the bed code, which lives in its own integer array and not in one of the real slices. It
// must differ from every slice number, because spatial() chooses the array by comparing against
// it.
constexpr int kBedCodeSlice = -1;
// Searched from top to bottom, and the first keyword found anywhere in the command decides. A
// command holding both D50 and D90 is taken as D50.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAttributes = {{
    {"D50", "Morphology D50"},
    {"D90", "Morphology D90"},
    {"INSITU VOIDS", "Morphology insitu voids ratio"},
    {"DEPOSITION VOIDS", "Morphology deposition voids ratio"},
    {"BED LIMIT", "Morphology bed limit elevation"},
    {"BED CODE", "Morphology bed activity code"},
}};
// Parallel to kAttributes: entry k here gives the slice for keyword k there, so a change in the
// order of one table needs the same change in the other.
constexpr std::array<int, 6> kAttributeSlice = {kD50, kD90, kInsituVoids, kDepositionVoids, kBedLimit, kBedCodeSlice};

class McfReader {
 public:
  // The domain number is used directly as the index into the parameter sets. Both arguments are
  // kept by reference and must outlive the reader.
  McfReader(const McfDomain& d, DomainSlices& s)
      : d_(d), s_(s), st_(morphology_state()), p_(st_.parameters[static_cast<std::size_t>(d.domain)]) {}

  void run() {
    RunSettings& run = st_.run;
    // Nested files and spatial inputs are joined to this folder too. It is not changed on entering
    // a nested file, so paths written there are relative to the main file's folder.
    folder_ = core::path_folder(core::trim(d_.mcf_file));
    int unit = 0;
    core::open_unit(unit, "I ", core::trim(d_.mcf_file), 1);
    // Levels count from 1, and the level is also the index into the unit table. It returns to 0
    // once reading is over.
    run.read_file_level = 1;
    run.read_file_units[1] = unit;
    defaults();
    for (;;) {
      // Looked up afresh on each pass, because a READ FILE command handled in the previous pass
      // may have put a deeper file on top.
      const int current = run.read_file_units[static_cast<std::size_t>(run.read_file_level)];
      // At the end of a nested file the level drops by one and the parent goes on with the line
      // after its READ FILE command. The end of level 1 ends the loop.
      if (gis::unit_at_end(current)) {
        core::close_unit(run.read_file_units[static_cast<std::size_t>(run.read_file_level)]);
        if (run.read_file_level == 1) break;
        --run.read_file_level;
        continue;
      }
      std::string line;
      if (!core::read_control_line(current, line)) continue;
      std::string value, command;
      // Without "==" the whole line is the command and the value stays empty, which number()
      // refuses for commands that need one.
      if (line.find("==") == std::string::npos) {
        command = line;
      } else {
        core::split_command(line, value, command);
      }
      if (core::str_is_blank(command)) continue;
      // Kept so that an error raised deep inside a command can quote the line that caused it.
      line_ = trimmed(line);
      act(command, value);
    }
    run.read_file_level = 0;
    // Runs after the whole file is read, since a later line may replace an earlier number or
    // switch it to AUTO.
    check_usable();
    mor_settings_echo(run.log_unit, p_);
    // The workspace unit is shared by the domains, so it stays open until the last one is read.
    // The -1 makes the test above fail if the reader runs again.
    if (d_.domain == d_.domain_count && run.workspace_unit > 0) {
      core::close_unit(run.workspace_unit);
      run.workspace_unit = -1;
    }
  }

 private:
  void defaults() {
    // Values marked not set keep what they held; the rest start from their defaults.
    const SedimentParameters fresh;
    // Copied before p_ is overwritten. Just the five numbers below are put back; their AUTO flags
    // and the other parameters come from the fresh set.
    const SedimentParameters kept = p_;
    p_ = fresh;
    p_.fall_velocity = kept.fall_velocity;
    p_.current_roughness = kept.current_roughness;
    p_.wave_roughness = kept.wave_roughness;
    p_.mixing_layer = kept.mixing_layer;
    p_.reference_level = kept.reference_level;
    // The slices are filled over all cells, so a cell that no spatial command reaches still holds
    // a usable default.
    const std::size_t n = s_.cells();
    std::fill(s_.r[kD50], s_.r[kD50] + n, kDefaultD50);
    std::fill(s_.r[kD90], s_.r[kD90] + n, kDefaultD90);
    std::fill(s_.r[kInsituVoids], s_.r[kInsituVoids] + n, kDefaultVoids);
    std::fill(s_.r[kDepositionVoids], s_.r[kDepositionVoids] + n, kDefaultVoids);
    std::fill(s_.r[kBedLimit], s_.r[kBedLimit] + n, kDefaultBedLimit);
    std::fill(s_.bed_code, s_.bed_code + n, kDefaultBedCode);
  }

  [[noreturn]] void bad_parameter() const {
    fatal("ERROR - Reading parameter(s) or option for command below, or ambiguous command", line_);
  }

  // One number from the value text. A blank or unreadable value does not return, so callers can
  // use the result without a test.
  double number(std::string_view value) const {
    double v = 0;
    if (core::str_is_blank(value) || !gis::freeform_reals(value, 1, &v)) bad_parameter();
    return v;
  }

  void ack(std::string_view command, std::string_view text) const {
    core::console_line(trimmed(command) + " " + std::string(text));
  }

  // A setting that is a number or AUTO.
  void auto_or_number(std::string_view command, std::string_view value, real& setting, bool& is_auto,
                      std::string_view unit) {
    // Cleared first so that a number given after an earlier AUTO takes effect. With AUTO the
    // stored number is left as it was, and the flag tells which of the two counts.
    is_auto = false;
    if (has(value, "AUTO")) {
      is_auto = true;
      ack(command, "set to automatic");
      return;
    }
    setting = static_cast<real>(number(value));
    ack(command, "set to" + f_text(setting, 6, 3) + std::string(unit));
  }

  void plain(std::string_view command, std::string_view value, real& setting, int decimals) {
    setting = static_cast<real>(number(value));
    ack(command, "set to" + f_text(setting, 6, decimals));
  }

  void on_off(std::string_view command, std::string_view value, bool& setting) {
    if (has(value, "ON")) {
      setting = true;
    } else if (has(value, "OFF")) {
      setting = false;
    } else {
      bad_parameter();
    }
    ack(command, setting ? "set to ON" : "set to OFF");
  }

  // Keywords are looked for anywhere in the command, ignoring case, and the first match in this
  // chain wins. A new keyword that contains another, or is contained in one, must therefore be
  // placed with care.
  void act(const std::string& command, const std::string& value) {
    RunSettings& run = st_.run;
    if (has(command, "READ FILE")) {
      if (run.read_file_level >= kMaxReadFileLevels) {
        core::console_line("ERROR - Exceeded limit of nested files (ie. of \"Read File\" files).");
        core::gis_exits();
      }
      // The level is raised before the slot is taken, so the parent's unit stays in the slot
      // below. The next pass of the loop in run() then reads from the new file.
      ++run.read_file_level;
      int& unit = run.read_file_units[static_cast<std::size_t>(run.read_file_level)];
      unit = 0;
      core::open_unit(unit, "I ", core::path_join(folder_, core::trim(value)), 1);
    } else if (has(command, "EROSION METHOD")) {
      if (!has(value, "VANRIJN89")) bad_parameter();
      p_.erosion_vanrijn = true;
      ack(command, "set to VANRIJN89");
    } else if (has(command, "DEPOSITION METHOD")) {
      if (!has(value, "EYESINKVERMAAS")) bad_parameter();
      p_.deposition_eyesink = true;
      ack(command, "set to EYESINKVERMAAS");
    } else if (has(command, "FALL VELOCITY")) {
      auto_or_number(command, value, p_.fall_velocity, p_.fall_velocity_auto, " m/s");
    } else if (has(command, "CURRENT RELATED ROUGHNESS")) {
      auto_or_number(command, value, p_.current_roughness, p_.current_roughness_auto, " ");
    } else if (has(command, "WAVE RELATED ROUGHNESS")) {
      auto_or_number(command, value, p_.wave_roughness, p_.wave_roughness_auto, " ");
    } else if (has(command, "MIXING LAYER THICKNESS")) {
      auto_or_number(command, value, p_.mixing_layer, p_.mixing_layer_auto, " m");
    } else if (has(command, "REFERENCE LEVEL")) {
      auto_or_number(command, value, p_.reference_level, p_.reference_level_auto, " m");
    } else if (has(command, "MIXING COEFFICIENT")) {
      auto_or_number(command, value, p_.mixing_coefficient, p_.mixing_coefficient_auto, " ");
    } else if (has(command, "CELL SIDES HIGH")) {
      on_off(command, value, p_.cell_sides_high);
    } else if (has(command, "VELOCITY CENTRED")) {
      on_off(command, value, p_.velocity_centred);
    } else if (has(command, "SAND GRAIN DENSITY")) {
      plain(command, value, p_.sand_density, 1);
    } else if (has(command, "WATER DENSITY")) {
      plain(command, value, p_.water_density, 1);
    } else if (has(command, "SLUMP SLOPE")) {
      plain(command, value, p_.slump_slope, 1);
    } else if (has(command, "TIME CENTREING FACTOR")) {
      plain(command, value, p_.time_centring, 2);
    } else if (has(command, "SLUMP BED CHANGE LIMIT")) {
      // Has to come before the next test: "SLUMP BED CHANGE LIMIT" also contains "BED CHANGE
      // LIMIT" and would otherwise change the general limit.
      plain(command, value, p_.slump_limit, 3);
    } else if (has(command, "BED CHANGE LIMIT")) {
      plain(command, value, p_.bed_change_limit, 3);
    } else if (has(command, "CONCENTRATION FACTOR")) {
      plain(command, value, p_.concentration_factor, 3);
    } else if (has(command, "READ MI")) {
      // The shortened word matches both READ MIF and READ MID; spatial() tells them apart.
      spatial(command, value, true);
    } else if (has(command, "SET")) {
      // Placed last because three letters are easily part of a longer command, which the tests
      // above should claim first.
      spatial(command, value, false);
    } else {
      core::console_line();
      core::console_line("...Unrecognisable command in .mcf file");
      core::console_line();
      core::gis_exits();
    }
  }

  // Fills one bed property from a single value, a MapInfo layer or a table. A command that does
  // not name MORPHOLOGY or a known attribute is passed over without a message.
  void spatial(const std::string& command, const std::string& value, bool read) {
    if (!has(command, "MORPHOLOGY")) return;
    int k = -1;
    for (std::size_t a = 0; a < kAttributes.size(); ++a)
      if (has(command, kAttributes[a].first)) {
        k = static_cast<int>(a);
        break;
      }
    if (k < 0) return;
    const int slice = kAttributeSlice[static_cast<std::size_t>(k)];
    const std::string display(kAttributes[static_cast<std::size_t>(k)].second);
    const int log_unit = st_.run.log_unit;
    // Exactly one of the two pointers is set. The code further down tests ints to decide which
    // element type to write.
    std::int32_t* ints = slice == kBedCodeSlice ? s_.bed_code : nullptr;
    real* reals = slice == kBedCodeSlice ? nullptr : s_.r[static_cast<std::size_t>(slice)];
    if (!read) {
      if (core::str_is_blank(value)) fatal("ERROR - Reading value of \"Set\" command");
      double v = 0;
      if (!gis::freeform_reals(value, 1, &v)) fatal("ERROR - Reading following line in control file", line_);
      core::console_line();
      both(log_unit, display + " globally set to " + trimmed(core::real_to_text(static_cast<real>(v))));
      const std::size_t n = s_.cells();
      if (ints)
        std::fill(ints, ints + n, static_cast<std::int32_t>(v));
      else
        std::fill(reals, reals + n, static_cast<real>(v));
      return;
    }
    if (has(command, "READ MID")) {
      read_mid(value, display, ints, reals);
      return;
    }
    std::string name = core::path_join(folder_, core::trim(value));
    const std::string ext = core::file_extension_lower(name);
    // Any extension given is replaced, so "bed.mid", "bed.mif" and "bed" all open bed.mif.
    if (!ext.empty()) name = core::path_without_extension(name);
    const int id = gis::OpenGIS(name + ".mif", "", "I ", false);
    if (id <= 0) fatal("ERROR - Reading input data - kdmor_rdinpf22");
    gis::gisReadHeader(id);
    core::console_line();
    both(log_unit, display + " spatially set using " + name);
    CellTarget t;
    t.nx = d_.cells_i;
    t.ny = d_.cells_j;
    // Local cell (1, 1) is stored at element (3, 3). This is the same shift of 2 that read_mid()
    // applies to its indices.
    t.offset_i = 2;
    t.offset_j = 2;
    t.size_j = static_cast<real>(d_.cell_size_j);
    t.size_i = static_cast<real>(d_.cell_size_i);
    t.origin_x = d_.origin_x;
    t.origin_y = d_.origin_y;
    t.angle = d_.angle;
    t.int_target = ints;
    t.real_target = reals;
    t.nxp = d_.nxp;
    t.nyp = d_.nyp;
    // The combining words count for layers alone; the global and the table route overwrite what a
    // cell holds. ADD is tested before MIN, and MIN before MAX.
    t.combine = has(command, "ADD") ? Combine::kAdd
                : has(command, "MIN") ? Combine::kMin
                : has(command, "MAX") ? Combine::kMax
                                      : Combine::kSet;
    // One object is handled per call until the layer reports its end, so where objects overlap
    // under kSet the later object's value stays.
    bool more = true;
    while (more) mor_assign_gis_object(id, t, more);
    int closing = id;
    gis::gisCloseLayer(closing);
  }

  // Reads a table of index, index and value per line. Where a cell is listed more than once, its
  // last line stays.
  void read_mid(const std::string& value, const std::string& display, std::int32_t* ints, real* reals) {
    const std::string name = core::path_join(folder_, core::trim(value));
    int unit = 0;
    core::open_unit(unit, "I ", name, 1);
    core::console_line();
    both(st_.run.log_unit, display + " spatially set using " + name);
    bool outside = false;
    int record = 0;
    core::UnitFile* f = core::unit_file(unit);
    std::string text;
    while (f != nullptr && f->read_line(text)) {
      // Counted before blank lines are skipped, so the number in the error message is the line's
      // position in the file.
      ++record;
      if (core::str_is_blank(text)) continue;
      double v[3] = {0, 0, 0};
      if (!gis::freeform_reals(text, 3, v))
        fatal("ERROR - Reading line " + trimmed(core::int_to_text(record)) + " of .mid file");
      // Turns the file's indices into element indices. With an offset of 10, index 15 becomes 15 -
      // 10 + 2 = 7, and index 11 becomes 3, the element of local cell 1.
      const int i = static_cast<int>(v[0]) - d_.offset_i + 2;
      const int j = static_cast<int>(v[1]) - d_.offset_j + 2;
      // A line outside the grid is skipped and remembered. One warning after the loop stands for
      // all such lines, so a table larger than the domain does not flood the messages.
      if (i < 2 || i > d_.last_i || j < 2 || j > d_.last_j) {
        outside = true;
        continue;
      }
      const std::size_t c = s_.at(i, j);
      if (ints)
        ints[c] = static_cast<std::int32_t>(v[2]);
      else
        reals[c] = static_cast<real>(v[2]);
    }
    core::close_unit(unit);
    if (outside) core::post_message(1, "WARNING - Some/all values from last Read MID command are outside the 2D grid.");
  }

  // A roughness, reference level or fall velocity of zero leaves the formulae without a
  // meaning (an unbounded concentration, no settling): AUTO derives them, a number must be
  // positive.
  void check_usable() const {
    // Written as a negated comparison so that a NaN is refused together with zero and negative
    // numbers.
    auto positive = [](bool is_auto, real v, std::string_view name) {
      if (!is_auto && !(v > 0))
        fatal("ERROR - Morphology " + std::string(name) + " must be greater than zero (or AUTO).",
              "Value given = " + trimmed(core::real_to_text(v)));
    };
    positive(p_.fall_velocity_auto, p_.fall_velocity, "Fall Velocity");
    positive(p_.current_roughness_auto, p_.current_roughness, "Current Related Roughness");
    positive(p_.reference_level_auto, p_.reference_level, "Reference Level");
  }

  const McfDomain& d_;
  DomainSlices& s_;
  MorphologyState& st_;
  // Refers to an element inside st_ and is initialised from it, so it must stay declared after
  // st_.
  SedimentParameters& p_;
  std::string folder_;
  std::string line_;
};

std::string echo_value(bool is_auto, real v) { return is_auto ? "AUTO" : trimmed(core::real_to_text(v)); }

}  // namespace

// Writes the settings back in control file syntax, with the allowed options after "!". The method
// names are fixed text because the reader accepts no other value for them.
void mor_settings_echo(int log_unit, const SedimentParameters& p) {
  auto line = [&](std::string_view text) { core::write_unit_line(log_unit, text); };
  const std::string options = "   ! Options [ {AUTO} | <value> ]";
  line("Morphology Erosion Method == VANRIJN89  ! [ {VANRIJN89} ]");
  line("Morphology Deposition Method == EYESINKVERMAAS  ! [ {EYESINKVERMAAS} ]");
  line("Morphology Fall Velocity == " + echo_value(p.fall_velocity_auto, p.fall_velocity) + options);
  line("Morphology Current Related Roughness == " + echo_value(p.current_roughness_auto, p.current_roughness) + options);
  line("Morphology Mixing Layer Thickness == " + echo_value(p.mixing_layer_auto, p.mixing_layer) + options);
  line("Morphology Reference Level == " + echo_value(p.reference_level_auto, p.reference_level) + options);
  line("Morphology Mixing Coefficient == " + echo_value(p.mixing_coefficient_auto, p.mixing_coefficient) + options);
}

void kdmor_rdinpf(const McfDomain& d, DomainSlices& s) { McfReader(d, s).run(); }

}  // namespace kivran::morphology
