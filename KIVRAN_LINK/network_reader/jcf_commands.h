#pragma once
// The commands the 1D engine knows: every command line of the 1D control file is checked
// against this list before it is interpreted.

#include <string_view>

namespace kivran::network_reader {

// True: a 1D command (or a 1D-only command in a model without a 2D domain). False: a
// command only a 1D-only model may use, in a model with a 2D domain (WARNING 1288; the line
// is ignored). An unrecognised command ends the run (ERROR 1289).
bool check_jcf_command(std::string_view command, std::string_view line, bool one_d_only);

}  // namespace kivran::network_reader
