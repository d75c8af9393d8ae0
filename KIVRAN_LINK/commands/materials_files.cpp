// The soils and materials files: their commands and readers.
//
// Both files are written by hand or exported from spreadsheets, so every line is checked
// field by field and every fault is a numbered message that names the line. A soils file
// reports all its faulty lines before the run stops; a materials file stops at the first
// line that cannot be read.

#include "commands/materials_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "commands/command_chain.h"
#include "commands/materials_text.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

// ---- shared by both readers ------------------------------------------------------------------

bool read_list_reals(std::string_view text, std::span<real* const> targets) {
  // Too few items fail before anything is written, and surplus items are ignored. With three
  // targets, "5,,7" sets the first to 5 and the third to 7 and leaves the second alone. A bad item
  // part way leaves the earlier targets already changed, so a false result must not be followed by
  // use of the record; the callers here end the run.
  const std::vector<std::string> items = core::free_form_items(text);
  if (items.size() < targets.size()) return false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (items[i].empty()) continue;  // a null value leaves its target as it was
    double v = 0;
    // The range is tested while the value is still a double, because narrowing a value that real
    // cannot hold would not give a usable number.
    if (!core::parse_real(items[i], v) || !std::isfinite(v) ||
        std::fabs(v) > static_cast<double>(std::numeric_limits<real>::max()))
      return false;
    *targets[i] = static_cast<real>(v);
  }
  return true;
}

bool read_list_int(std::string_view text, std::int32_t& value) {
  const std::vector<std::string> items = core::free_form_items(text);
  // Text without items fails, but a null first item succeeds and keeps the caller's value. Later
  // items are not looked at, which lets the free-format reader pass its whole line to get the ID.
  if (items.empty()) return false;
  if (items[0].empty()) return true;
  std::int64_t v = 0;
  if (!core::parse_int(items[0], v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool nearest_int(real value, std::int32_t& result) {
  // 2.5 becomes 3 and -2.5 becomes -3. The negated comparison below also turns away a NaN, for
  // which a plain "greater than" test would be false and let it through to the cast.
  const double r = std::round(static_cast<double>(value));  // halves away from zero
  if (!(std::fabs(r) <= 2147483647.0)) return false;
  result = static_cast<std::int32_t>(r);
  return true;
}

// Fields count from 1, so field 1 is the ID on both kinds of line. The companion function returns
// the text from field n onwards, for parameter lists that run over several fields.
std::string csv_field(std::string_view line, int n) { return core::field_value_text(line, {}, {}, n); }
std::string csv_fields_from(std::string_view line, int n) {
  return core::field_value_text_2(line, {}, {}, n);
}

namespace {

using core::trimmed;
std::string number_text(real v) { return trimmed(core::real_to_text(v)); }

// A file of one of the two tables, opened on a pooled unit, read line by line and closed
// again however the reading ends.
class TableFile {
 public:
  explicit TableFile(const std::string& name) { core::open_unit(unit_, "I ", name, 80); }
  ~TableFile() {
    // Zero marks a unit that was not opened, so there is nothing to give back.
    if (unit_ != 0) core::close_unit(unit_);
  }
  // A copy would close the same unit a second time, so the object stays with the reader that made
  // it.
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  // The next record as a cleaned line (variables replaced, comment cut, tabs as blanks):
  // false at the end of the file. Blank lines come back blank. `read_error` is set when the
  // file could not be read.
  bool next(std::string& line, bool& read_error) {
    read_error = false;
    core::UnitFile* file = core::unit_file(unit_);
    if (file == nullptr || !file->read_line(line)) {
      // read_line returns false both at the end of the file and on a failure; the stream's error
      // flag tells the two apart. Callers must test read_error after their loop, or a broken read
      // would pass for a short file.
      read_error = file == nullptr || std::ferror(file->handle()) != 0;
      return false;
    }
    // Tabs separate numbers here: a tab must not join two of them into one.
    for (char& c : line)
      if (c == '\t') c = ' ';
    // A line for which the substitution returns true is blanked, and the readers then pass over it
    // like any other blank line.
    if (core::substitute_variables(line)) line.clear();
    line = trimmed(line);
    return true;
  }

 private:
  int unit_ = 0;
};

std::string processing_line(int number, std::string_view label, std::string_view line) {
  return core::pad_left(std::to_string(number), 3) + std::string(label) + std::string(line);
}

// ---- the soils file ------------------------------------------------------------------------

constexpr std::string_view kSoilsReadError =
    "ERROR 2342 - Error or end of file encountered reading soils parameter file.";

[[noreturn]] void soils_read_error(std::string_view line) {
  // An empty line means that the fault belongs to the file and not to one record, and the message
  // then goes out without the line text.
  fatal_lines(kSoilsReadError, line.empty() ? std::string{} : "Soils Line = " + std::string(line), {});
}

// The method of a soil line: its word, the parameters it admits and where they go.
struct SoilMethodRow {
  // The two counts are the inclusive limits on how many numbers may follow the method word.
  std::string_view word;
  std::int32_t method;
  int min_count;
  int max_count;
};
// Green-Ampt has two spellings that lead to the same method. Its limits of 3 to 6 apply to the
// form with numbers; the form with a soil name is held to 0 to 3 values in read_soil_line. NONE
// accepts whatever follows, since nothing of it is read.
constexpr SoilMethodRow kSoilMethods[] = {
    {"ILCL", kSoilMethodIlcl, 2, 5},
    {"HO", kSoilMethodHorton, 4, 7},
    {"GA", kSoilMethodGreenAmpt, 3, 6},
    {"GREEN AMPT", kSoilMethodGreenAmpt, 3, 6},
    {"NONE", kSoilMethodNone, 0, std::numeric_limits<int>::max()},
};

// Reads one soil line into `soil`; false after a numbered message for a fault of the line.
// Faults that make the line unreadable end the run here.
bool read_soil_line(const std::string& line, SoilRecord& soil, MaterialsSettings& m, bool us) {
  const std::string soils_line = "Soils Line = " + line;
  soil.id_text = csv_field(line, 1).substr(0, kSoilIdTextLength);
  if (soil.id_text.empty()) {
    post_lines("ERROR 2335 - Soil ID is blank.", soils_line, {});
    return false;
  }
  // The ID must hold exactly one number, so a word or a pair of numbers is refused here with a
  // message and the reader goes on to the next line.
  if (core::count_numbers_in_text(soil.id_text) != 1) {
    post_lines("ERROR 2336 - Non-numeric Soil IDs not yet implemented.", soils_line, {});
    return false;
  }
  // One number need not be a valid 32-bit integer: 3000000000 passes the count above but fails
  // here, and that ends the run instead of just marking the line as faulty.
  if (!read_list_int(soil.id_text, soil.id)) soils_read_error(line);

  const std::string word = csv_field(line, 2);
  std::string parameters = csv_fields_from(line, 3);
  // This count, taken from field 3 onwards, also decides which Green-Ampt form the line has: zero
  // means that field 3 is taken as a soil name, after which the count is taken again from field 4.
  int count = core::count_numbers_in_text(parameters);
  soil.method = kSoilMethodUnknown;
  bool count_valid = false;
  std::string soil_name;
  for (const SoilMethodRow& row : kSoilMethods) {
    if (!core::str_equal_nocase(word, row.word)) continue;
    soil.method = row.method;
    if (row.method == kSoilMethodGreenAmpt && count == 0) {
      // A named soil: field 3 is its name, its optional values follow from field 4.
      soil_name = csv_field(line, 3).substr(0, 100);
      parameters = csv_fields_from(line, 4);
      count = core::count_numbers_in_text(parameters);
      count_valid = count >= 0 && count <= 3;
    } else {
      count_valid = row.method == kSoilMethodNone || (count >= row.min_count && count <= row.max_count);
    }
    break;
  }
  if (soil.method == kSoilMethodUnknown) {
    post_lines("ERROR 2337 - Invalid infiltration method specified.", soils_line, {});
    return false;
  }
  if (!count_valid) {
    post_lines("ERROR 2338 - Invalid number of parameters specified for infiltration method.", soils_line,
                  {});
    return false;
  }

  // Divisor from the file's length unit to the model's: inches to feet, or millimetres to metres.
  // Rates given per hour are also divided by 3600, so a continuing loss of 3.6 mm/h is stored as
  // 3.6 / 1000 / 3600 = 0.000001 m/s.
  const real d = us ? real(12) : real(1000);
  auto clamped = [](real v) { return v < 0 ? real(0) : v; };
  // Asks for as many targets as the line has numbers, so optional values left off the end keep the
  // defaults of SoilRecord. An ILCL line with three numbers sets the two losses and the porosity
  // and leaves the moisture and the extra parameter alone. The order of each list below is
  // therefore the column order of the file.
  auto read = [&](std::initializer_list<real*> fields) {
    const std::vector<real*> targets(
        fields.begin(),
        fields.begin() + std::min<std::size_t>(fields.size(), static_cast<std::size_t>(count)));
    if (!read_list_reals(parameters, targets)) soils_read_error(line);
  };
  switch (soil.method) {
    case kSoilMethodIlcl:
      read({&soil.initial_loss, &soil.continuing_loss, &soil.porosity, &soil.initial_moisture,
            &soil.extra_parameter});
      soil.initial_loss = clamped(soil.initial_loss) / d;
      soil.continuing_loss = soil.continuing_loss / d / real(3600);
      break;
    case kSoilMethodHorton:
      read({&soil.initial_loss, &soil.initial_loss_rate, &soil.final_loss_rate, &soil.exponential_decay,
            &soil.porosity, &soil.initial_moisture, &soil.extra_parameter});
      soil.initial_loss = clamped(soil.initial_loss) / d;
      soil.initial_loss_rate /= d;
      soil.final_loss_rate /= d;
      m.soils_horton_in_use = true;
      break;
    case kSoilMethodGreenAmpt:
      if (soil_name.empty()) {
        // No name and no numbers: the three values a Green-Ampt soil needs are missing.
        if (count < 3) soils_read_error(line);
        read({&soil.suction, &soil.hydraulic_conductivity, &soil.porosity, &soil.initial_moisture,
              &soil.max_ponding_depth, &soil.extra_parameter});
        soil.suction = clamped(soil.suction) / d;
        soil.hydraulic_conductivity = clamped(soil.hydraulic_conductivity) / d / real(3600);
      } else {
        // Numbered from 1, with 0 for no match, because the number is kept in the soil as
        // predefined_type and the table is read through at1.
        int row = 0;
        for (std::size_t r = 0; r < predefined_soil_types.size(); ++r) {
          if (core::iequals(core::pad(soil_name, kSoilIdTextLength),
                            core::pad(predefined_soil_types[r].name, kSoilIdTextLength))) {
            row = static_cast<int>(r) + 1;
            break;
          }
        }
        if (row == 0) {
          post_lines("ERROR 2339 - Predefined Soil Name not recognised.  Check valid name.", soils_line,
                        "Pre-defined Soil Name = " + soil_name);
          return false;
        }
        const PredefinedSoilType& type = core::at1(predefined_soil_types, row);
        soil.predefined_type = row;
        soil.porosity = static_cast<real>(type.porosity);
        // The predefined table is metric whatever units the run uses, so the divisor d does not
        // apply. Values go to metres and seconds first and then, for US units, to feet: a suction
        // of 100 mm becomes 0.1 m and then about 0.328 ft.
        soil.suction = static_cast<real>(type.suction_mm / 1000.0);
        soil.hydraulic_conductivity = static_cast<real>(type.hydraulic_conductivity_mm_h / 1000.0 / 3600.0);
        if (us) {
          soil.suction *= real(3.280833333);
          soil.hydraulic_conductivity *= real(3.280833333);
        }
        // The name has already supplied suction, conductivity and porosity, so the first number
        // after it is the initial moisture and not the suction.
        read({&soil.initial_moisture, &soil.max_ponding_depth, &soil.extra_parameter});
      }
      break;
    default:  // no infiltration: nothing is read
      break;
  }

  // Values outside the range are pulled in without a message. A porosity entered as a percentage,
  // such as 40, is stored as 1.
  soil.porosity = std::clamp(soil.porosity, real(0), real(1));
  soil.initial_moisture = std::clamp(soil.initial_moisture, real(0), real(1));
  soil.max_ponding_depth = clamped(soil.max_ponding_depth);
  if (soil.extra_parameter > real(0.00001)) m.soil_extra_parameter_in_use = true;
  return true;
}

void soils_file(const CommandText& t) {
  echo("reading soil parameters...");
  read_soils_file(joined_name(t.value));
}

// ---- the materials file --------------------------------------------------------------------

constexpr std::string_view kMaterialsReadError =
    "ERROR 2130 - Error or end of file encountered reading materials .kmf or .csv file.";

[[noreturn]] void materials_read_error(std::string_view line) {
  fatal_lines(kMaterialsReadError, line.empty() ? std::string{} : "Material Line = " + std::string(line), {});
}

std::string for_material(std::string_view id_text) {
  return "for Material \"" + std::string(id_text) + "\".";
}

// The losses of a line, in the file's units, into the material's.
void store_losses(MaterialRecord& mat, real initial, real continuing, bool us) {
  // Both material formats pass through here, so their units stay alike. In metric units, losses of
  // 10 and 3.6 become 0.01 m and 0.000001 m/s. A negative initial loss becomes zero, while the
  // continuing loss keeps its sign.
  const real d = us ? real(12) : real(1000);
  mat.initial_loss = std::max(initial, real(0)) / d;
  mat.continuing_loss = continuing / d / real(3600);
}

// Field 2 of a comma-separated line: n, a two-point table, a log law or a data source.
void read_resistance_field(const std::string& line, int number, MaterialRecord& mat, const std::string& file,
                           MaterialsSettings& m, bool us, bool& errors) {
  std::string field = csv_field(line, 2);
  // This prefix sets the kind and is then removed, so that what remains is still read as one n, a
  // table or a data source. The log-law prefix is looked for afterwards and replaces the kind if
  // both are present.
  if (core::ifind(field, "VxD:") != std::string::npos) {
    mat.roughness_kind = kRoughnessVxD;
    field = core::str_adjustl_trim(core::str_replace_first_nocase(field, "VxD:", ""));
  }
  if (core::ifind(field, "Log:") != std::string::npos) {
    mat.roughness_kind = kRoughnessLogLaw;
    field = core::str_adjustl_trim(core::str_replace_first_nocase(field, "Log:", ""));
  }
  const int count = core::count_numbers_in_text(field);
  if (mat.roughness_kind == kRoughnessLogLaw) {
    if (us)
      fatal_lines("SORRY - Log Normal bed resistance option not yet set up for English Units.",
                  "Please contact " + std::string(core::kSupportContact) + " if you need this option.", {});
    if (count != 3)
      fatal_lines(
          "ERROR 2378 - Three values (Ks, K, Limiting n) for Log rule bed resistance not specified "
          "for Material \"" +
              mat.material_name + "\".",
          "Log Rule Values = Log: " + field, {});
    // The limiting n shares mannings_n with the constant-n form, so the checks and the file's
    // multiplier in check_resistance apply to it as well.
    real* targets[] = {&mat.roughness_height, &mat.kappa, &mat.mannings_n};
    if (!read_list_reals(field, targets)) materials_read_error(line);
    m.n_tables_in_use = true;
    return;
  }
  if (count == 1) {
    real* targets[] = {&mat.mannings_n};
    if (!read_list_reals(field, targets)) materials_read_error(line);
    return;
  }
  if (count == 4) {
    // The numbers come in pairs of depth and n: "0.1 0.08 1.5 0.04" means n = 0.08 at depth 0.1
    // and n = 0.04 at depth 1.5.
    real* targets[] = {&mat.n_table_depth[0], &mat.n_table_n[0], &mat.n_table_depth[1], &mat.n_table_n[1]};
    if (!read_list_reals(field, targets)) materials_read_error(line);
    mat.n_table_points = 2;
    m.n_tables_in_use = true;
    return;
  }
  // Whatever is not one or four numbers is taken as the name of a data source, a blank field
  // included. The service that reads it has to be installed before such a line is met.
  const auto reader = materials_hooks().read_n_vs_depth_csv;
  if (reader == nullptr) core::not_available("Manning's n vs depth data sources are", "Material Line = " + line);
  bool failed = false;
  reader(number, mat, file, field, failed);
  // The point count comes from the installed service and later drives loops over fixed-size
  // arrays, so it is brought within their bounds before anything uses it.
  mat.n_table_points = std::clamp(mat.n_table_points, 0, kMaxNTablePoints);
  if (failed) errors = true;
  // A table from a data source varies with the depth as an inline one does: without the
  // flag the classic scheme would keep the material at its constant n.
  else if (mat.n_table_points >= 2) m.n_tables_in_use = true;
}

// Fields 3 to 6 of a comma-separated line: each blank, or as many numbers as it must hold.
void read_optional_fields(const std::string& line, MaterialRecord& mat, MaterialsSettings& m, bool us) {
  // One row for each optional column: its field number, how many numbers it must hold, and the two
  // texts of its error message.
  struct OptionalField {
    int field;
    int numbers;
    std::string_view message;
    std::string_view label;
  };
  static constexpr OptionalField kFields[] = {
      {3, 2, "ERROR 2373 - Invalid infiltration parameters entry ", "Infiltration Parameters = "},
      {4, 1, "ERROR 2374 - Invalid Landuse Hazard entry ", "Landuse Hazard ID = "},
      {5, 1, "ERROR 2385 - Invalid SRF entry ", "Storage Reduction Factor = "},
      {6, 1, "ERROR 2385 - Invalid Fraction Impervious entry ", "Fraction Impervious entry = "},
  };
  for (const OptionalField& f : kFields) {
    const std::string text = csv_field(line, f.field);
    if (text.empty()) continue;
    // Two slots are enough because the infiltration entry, the longest, has two numbers; the span
    // below is cut to the count of the row.
    real values[2] = {0, 0};
    real* targets[] = {&values[0], &values[1]};
    bool ok = core::count_numbers_in_text(text) == f.numbers;
    if (ok && !read_list_reals(text, std::span<real* const>(targets, static_cast<std::size_t>(f.numbers))))
      materials_read_error(line);
    std::int32_t hazard = -1;
    // The hazard ID is read as a real and rounded, so 3.0 is accepted as 3. A value too large for
    // the integer is reported like a wrong number count.
    if (ok && f.field == 4) ok = nearest_int(values[0], hazard);
    if (!ok)
      fatal_lines(std::string(f.message) + for_material(mat.material_name), std::string(f.label) + text, {});
    switch (f.field) {
      case 3:
        store_losses(mat, values[0], values[1], us);
        break;
      case 4:
        mat.landuse_hazard_id = hazard;
        break;
      case 5:
        mat.storage_reduction_factor = values[0];
        m.materials_srf_given = true;
        m.srf_in_use = true;
        break;
      default:
        mat.fraction_impervious = std::clamp(values[0], real(0), real(1));
        break;
    }
  }
}

// A comma-separated line; false when the line is dropped (blank ID).
bool read_csv_material(const std::string& line, int number, MaterialRecord& mat, const std::string& file,
                       MaterialsSettings& m, bool us, bool& errors) {
  // The name is cut to its stored length before the ID is taken from it, so the number that is
  // checked is the one kept in the record.
  mat.material_name = csv_field(line, 1).substr(0, kMaterialNameLength);
  if (mat.material_name.empty()) {
    post_lines("WARNING 2360 - Material name is blank - ignoring entry.", "Material Line = " + line, {});
    return false;
  }
  if (core::count_numbers_in_text(mat.material_name) != 1)
    fatal_lines("ERROR 2357 - Non-numeric Material IDs not yet implemented.", "Material Line = " + line, {});
  if (!read_list_int(mat.material_name, mat.material_id)) materials_read_error(line);
  read_resistance_field(line, number, mat, file, m, us, errors);
  read_optional_fields(line, mat, m, us);
  return true;
}

// A free-format line of 2, 4, 8, 9, 10 or 11 numbers.
void read_free_format_material(const std::string& line, MaterialRecord& mat, MaterialsSettings& m, bool us) {
  const int count = core::count_numbers_in_text(line);
  // Separates text that is not numeric from a wrong number of values, so that the message fits. A
  // line of only commas and blanks holds no bad character and is reported as a wrong count.
  const bool invalid_character =
      count < 0 || (count == 0 && line.find_first_not_of(" ,") != std::string::npos);
  if (invalid_character || (count != 2 && count != 4 && (count < 8 || count > 11)))
    fatal_lines(invalid_character ? "ERROR 2113 - Invalid character in .kmf file Material line."
                                  : "ERROR 2113 - Invalid number of values in .kmf file Material line.",
                "Material Line = " + line, "Number of Numbers = " + std::to_string(count));

  if (!read_list_int(line, mat.material_id)) materials_read_error(line);
  // Defaults for columns that the line does not reach; a file may also write them to skip a
  // column. A negative first depth means no table, and 99999 means no storage reduction factor or
  // no impervious fraction. A ten-number line can thus put -1 in the fifth place and still give a
  // factor in the tenth.
  real v[11] = {0, mat.mannings_n, 0, 0, -1, 0, -1, 0, -1, 99999, 99999};
  real* targets[11];
  for (int i = 0; i < 11; ++i) targets[i] = &v[i];
  // The first value is the ID, read above; a whole number reads as a real too.
  if (!read_list_reals(line, std::span<real* const>(targets, static_cast<std::size_t>(count))))
    materials_read_error(line);
  mat.mannings_n = v[1];
  if (count >= 4) store_losses(mat, v[2], v[3], us);
  if (count >= 8 && v[4] >= 0) {
    mat.n_table_depth[0] = v[4];
    mat.n_table_n[0] = v[5];
    mat.n_table_depth[1] = v[6];
    mat.n_table_n[1] = v[7];
    mat.n_table_points = 2;
    m.n_tables_in_use = true;
    // With a table present, an n of -2 in the second column marks the table as VxD. The marker is
    // then replaced by the table's first n. Without a table, -2 stays as the n and is refused by
    // check_resistance.
    if (std::fabs(v[1] + real(2)) < real(0.001)) {
      mat.roughness_kind = kRoughnessVxD;
      mat.mannings_n = v[5];
    }
  }
  if (count >= 9 && !nearest_int(v[8], mat.landuse_hazard_id)) materials_read_error(line);
  if (count >= 10 && std::fabs(v[9]) < real(99998)) {
    mat.storage_reduction_factor = v[9];
    m.materials_srf_given = true;
    // A factor that the set-up never applied would be lost without a word.
    m.srf_in_use = true;
  }
  if (count >= 11 && std::fabs(v[10]) < real(99998))
    mat.fraction_impervious = std::clamp(v[10], real(0), real(1));
}

void usual_n_warning(real n, std::int32_t id, const std::string& material_line) {
  // Only a warning: the value is kept, and the limits 0.01 and 0.5 themselves are meant as usual
  // values.
  if (n < real(0.01) || n > real(0.5))
    post_lines("WARNING 2218 - Manning's n value of " + number_text(n) + " for Material " +
                      std::to_string(id) + " is unusually low or high.",
                  material_line, {});
}

// The bed resistance checks of an accepted material, with the file's n multiplier; true
// when an error was reported.
bool check_resistance(MaterialRecord& mat, real multiplier, const std::string& line) {
  const std::string material_line = "Material Line = " + line;
  bool errors = false;
  // The multiplier is applied before n is tested, so messages show and judge the scaled value:
  // 0.03 with a multiplier of 0.2 gives 0.006 and a warning. For a log law it scales the limiting
  // n but not Ks.
  if (!mat.has_n_table()) {
    if (mat.roughness_kind == kRoughnessLogLaw) {
      if (mat.roughness_height < real(0.000001)) {
        post_lines("ERROR 2115 - Material Ks value must be greater than zero.", material_line, {});
        errors = true;
      }
      if (mat.kappa < real(0.2999) || mat.kappa > real(0.4001))
        post_lines("WARNING 2218 - K (Kappa) value of " + number_text(mat.kappa) + " for Material " +
                          std::to_string(mat.material_id) + " is outside usual range of 0.3 to 0.4.",
                      material_line, {});
    }
    if (multiplier > real(0.001)) mat.mannings_n *= multiplier;
    if (mat.mannings_n < real(0.00001)) {
      post_lines("ERROR 2115 - Material n value must be greater than zero.", material_line, {});
      errors = true;
    } else {
      usual_n_warning(mat.mannings_n, mat.material_id, material_line);
    }
    return errors;
  }
  const int points = mat.n_table_points;
  if (multiplier > real(0.001))
    for (int j = 0; j < points; ++j) mat.n_table_n[static_cast<std::size_t>(j)] *= multiplier;
  // Points are counted from 1 to match the numbers in the messages. A fault does not stop the
  // loop, so later points are still checked for errors.
  for (int j = 1; j <= points; ++j) {
    real& depth = at1(mat.n_table_depth, static_cast<std::size_t>(j));
    real& n = at1(mat.n_table_n, static_cast<std::size_t>(j));
    bool point_error = false;
    if (depth < 0) {
      post_lines("ERROR 2110 - Material depth value for Mannings n value is negative.",
                    "Depth = " + number_text(depth), "n = " + number_text(n));
      point_error = true;
    }
    // Depths must rise strictly, so two equal depths are an error too. The last point has no
    // successor to compare with.
    if (j < points && !(at1(mat.n_table_depth, static_cast<std::size_t>(j + 1)) > depth)) {
      const std::string jt = std::to_string(j);
      const std::string jn = std::to_string(j + 1);
      post_lines(
          "ERROR 2111 - Mannings n depth values are not in ascending order.",
          "Depth (" + jt + ") = " + number_text(depth),
          "Depth (" + jn + ") = " + number_text(at1(mat.n_table_depth, static_cast<std::size_t>(j + 1))));
      point_error = true;
    }
    if (n < real(0.00001)) {
      post_lines("ERROR 2112 - Depth varying material n value(s) must be greater than zero.",
                    "n (" + std::to_string(j) + ") = " + number_text(n), {});
      point_error = true;
    }
    errors = errors || point_error;
    // Accepted table values are stored as 1/n, so 0.04 becomes 25, whereas the single mannings_n
    // stays as n. The test for small n comes first and rules out a division by zero. A record must
    // go through this function only once, or its table would be turned back. After the first fault
    // nothing more is inverted, which does no harm because the caller ends the run.
    if (!errors) {
      usual_n_warning(n, mat.material_id, material_line);
      n = real(1) / n;
    }
  }
  return errors;
}

void materials_file(const CommandText& t) {
  echo("setting bed resistance to Manning's n and reading n values...");
  // The value is a file name with an optional multiplier after a bar, as in "mats.csv | 1.2".
  // Without the second part the multiplier stays at -1, which check_resistance treats as no
  // scaling.
  const std::string value = core::str_adjustl_trim(t.value);
  const std::string multiplier_text = core::get_field(value, '|', 2);
  real multiplier = -1;
  if (!multiplier_text.empty()) {
    // A second field that is not one number would be a multiplier silently dropped.
    if (core::count_numbers_in_text(multiplier_text) != 1) option_error();
    multiplier = read_real(multiplier_text);
  }
  read_materials_file(joined_name(core::get_field(value, '|', 1)), multiplier);
}

// Both spellings are needed, since "SOILS FILE" does not contain "SOIL FILE". They share one
// handler and differ in the last text of the rule.
constexpr CommandRule kSoilsRules[] = {
    {"SOILS FILE", MatchKind::contains, {}, {}, soils_file, "Soils File"},
    {"SOIL FILE", MatchKind::contains, {}, {}, soils_file, "Read Soil File"},
};

constexpr CommandRule kMaterialsRules[] = {
    {"MATERIALS FILE", MatchKind::contains, {}, {}, materials_file, "Read Materials File"},
    {"MATERIAL FILE", MatchKind::contains, {}, {}, materials_file, "Material File"},
};

}  // namespace

MaterialsHooks& materials_hooks() {
  // A local static is built on first use, so the hooks exist even when a service is installed
  // while other globals are still being set up.
  static MaterialsHooks hooks;
  return hooks;
}
void reset_materials_hooks() { materials_hooks() = MaterialsHooks{}; }

// Exists for its side effect: its initialisation registers the reset when the program starts.
[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_materials_hooks);

void read_soils_file(const std::string& file) {
  MaterialsSettings& m = control_settings().materials;
  const bool us = first_pass_view().units_us();
  TableFile in(file);
  m.materials_file_extension = core::file_extension_lower(file).substr(0, 16);
  // Numbering goes on from the soils already in the table, so a second soils file adds to the
  // first. The printed number is thus the table position and not the line number in the file.
  int number = m.soil_count;
  bool errors = false;
  std::string line;
  bool read_error = false;
  while (in.next(line, read_error)) {
    if (line.empty()) continue;
    if (++number > kMaxSoils)
      fatal_lines("ERROR 2363 - Exceeded number of allowable Soils.", "Limit = " + std::to_string(kMaxSoils),
                  "Soils Line = " + line);
    // Posted before the line is read, so that a fault message appears below the line it is about.
    post_lines(processing_line(number, "...Processing line: ", line), {}, {});
    SoilRecord soil;
    if (read_soil_line(line, soil, m, us))
      m.soil(number) = std::move(soil);
    else
      errors = true;
  }
  if (read_error) soils_read_error({});
  // Checked after the whole file has been read, which lets one run report all lines with ordinary
  // faults. soil_count moves only after this point, so it does not take in soils of a rejected
  // file.
  if (errors)
    fatal_lines("ERRORs found in soils parameter file - check Console Window or .klf file.", {}, {});
  m.soil_count = number;
}

void read_materials_file(const std::string& file, real n_multiplier) {
  MaterialsSettings& m = control_settings().materials;
  const bool us = first_pass_view().units_us();
  TableFile in(file);
  const std::string extension = core::file_extension_lower(file);
  m.materials_file_extension = extension.substr(0, 16);
  const bool csv = extension == ".csv";
  int number = m.material_count;
  std::string line;
  bool read_error = false;
  bool header = csv;
  while (in.next(line, read_error)) {
    // The first record of a comma-separated file is taken as the heading and dropped unread. This
    // comes before the blank-line test, so a blank first line counts as the heading and the next
    // line is read as a material.
    if (header) {
      header = false;
      continue;
    }
    if (line.empty()) continue;
    if (++number > kMaxMaterials)
      fatal_lines("ERROR 2116 - Exceeded number of allowable Materials.",
                  "Limit = " + std::to_string(kMaxMaterials), {});
    post_lines(processing_line(number, "...Processing: ", line), {}, {});
    // A line is built apart and stored only once accepted, so that a dropped line leaves
    // nothing behind in the slot that the next material takes.
    MaterialRecord mat;
    bool errors = false;
    if (csv) {
      if (!read_csv_material(line, number, mat, file, m, us, errors)) {
        // Gives the number back, so that table positions stay without gaps and the next line is
        // shown with the same number as the dropped one.
        --number;
        continue;
      }
    } else {
      read_free_format_material(line, mat, m, us);
    }
    if (mat.material_id < 1 || mat.material_id > kMaxMaterialId) {
      post_lines("WARNING 2114 - Material ID must be from 1 to 32767.  Material below ignored.",
                    "Material Line = " + line, {});
      --number;
      continue;
    }
    // check_resistance stands on the left so that it runs even if the data source has already
    // failed; the other way round, its messages would be lost.
    errors = check_resistance(mat, n_multiplier, line) || errors;
    if (errors) fatal_lines("ERRORS were found.  Search .klf file or view _messages layer.", {}, {});
    m.material(number) = std::move(mat);
  }
  if (read_error) materials_read_error({});
  m.material_count = number;
  m.materials_file_read = true;
}

std::span<const CommandRule> soils_rules() { return kSoilsRules; }
std::span<const CommandRule> materials_rules() { return kMaterialsRules; }

// Soils and materials share one settings object, so this clears both tables together with their
// counts and in-use flags.
void reset_materials_commands() { control_settings().materials = MaterialsSettings{}; }

}  // namespace kivran::commands
