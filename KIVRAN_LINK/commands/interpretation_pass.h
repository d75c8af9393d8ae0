#pragma once
// The hand-over of the main control file to the command interpreter and what the first
// pass derives from the interpreted settings at once: bounded output times, the counts
// report, the projection files of the output zones, the run's fixed file names and the
// advection-dispersion constituents of every domain.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/control_settings.h"
#include "control_passes/first_pass.h"
#include "kivran/real.h"

namespace kivran::commands {

inline constexpr int kConstituentNameLength = 40;

// True when output layers of the format can carry a projection (WARNING 0307 otherwise).
bool check_output_projection(std::string_view shp_projection, std::string_view mi_projection,
                             std::string_view extension);

struct RunFileNames {
  std::string plot_folder;
  std::string sol_file;
  std::string plot_output_base;
  std::string restart_2d;
  std::string restart_1d;
  std::string output_base;
  std::string work_file;
  std::array<std::string, 3> gux_files{};  // named with the output zones
};
RunFileNames& run_file_names();

struct AdConstituents {
  PerDomain<std::int32_t> count{};
  PerDomain<std::vector<std::string>> names{};
  bool mass_balance = false;
};
AdConstituents& ad_constituents();

// Hands the control file to the interpreter, then bounds the output times, reports the
// counts, writes the projection files and names the run's files. The first pass calls it
// once its logs exist.
void interpretation_pass(int control_unit, int log_unit, real& start_time, real& end_time, real& time_step);

}  // namespace kivran::commands
