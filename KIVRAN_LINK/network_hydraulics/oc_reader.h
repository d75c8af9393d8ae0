#pragma once
// The operating-control file reader: the definitions of a file named by a "Read Operating
// Controls File ==" line of the 1D control file, with their variables, default settings and
// IF / ELSE IF / ELSE blocks, appended to operating_controls(). Every fault in the file
// ends the run with its numbered message.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "network_reader/jcf_pass.h"
#include "network_reader/operating_controls.h"

namespace kivran::network_hydraulics {

// The default coefficients of a weir type (codes 12 to 20) that a dam failure's failed and
// intact parts take where their own lines leave them unset.
struct OcWeirDefaults {
  double cd = -99999.0, ex = -99999.0, sa = -99999.0, sb = -99999.0;
};

struct OcReadContext {
  int log_unit = 0;
  std::string folder;                    // of the 1D control file
  std::vector<std::string> curve_names;  // of the depth-discharge database
  bool errors_found = false;             // the 1D control file has reported errors already
  // Fills the 2D location of an "H2D" variable; false when no active cell holds the point.
  std::function<bool(network_reader::OcVariable& v, double x, double y)> locate_2d;
  // The weir tables by weir code; empty in a build without them.
  std::function<OcWeirDefaults(std::int32_t weir_code)> weir_defaults;
};

// Reads every definition of the file. `in_oc_file` is true while an operating-control file is
// being read (a nested "Read Operating Controls File" is an error). The file is read to its
// end and closed here; `unit_level` is the depth it was read at (one below the caller).
void read_operating_controls(const OcReadContext& ctx, const std::string& file_value, bool& in_oc_file,
                             int& unit_level);

// The 1D set-up's operating-control pass: one .joc file's definitions read.
void read_operating_control_file(int log_unit, const network_reader::JcfLine& line, bool& error);

// The change rule of a setting value ("++" add, "--" subtract, "**" multiply, "//" divide;
// -1 for a plain number) with its prefix removed. A single sign or another pair is refused
// with ERROR 1526 (the caller's line is shown).
std::int32_t read_change_rule(std::string& value, std::string_view line);

// The named constants a condition operand may give (day names, then state names); false
// when the operand is none of them.
bool oc_named_constant(std::string_view operand, double& value);

}  // namespace kivran::network_hydraulics
