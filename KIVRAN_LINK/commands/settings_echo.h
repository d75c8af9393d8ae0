#pragma once
// The settings summary of the simulation log: every effective run setting, defaults
// included, written back as control-file text ("Label == value") in 26 sections, so that a
// reader can see exactly what the run will do and paste lines back into a control file.
//
// Two steps, always in this order:
//   normalise_echoed_settings()  completes the few settings that the summary reports in
//                                their final form (zone output-due flags, the GPU viscosity
//                                code, the SX storage approach and factors);
//   echo_control_settings()      only formats: it reads the settings and writes the log. It
//                                still refuses settings it cannot report (a stop with a
//                                console line, or a numbered error), at the point of the
//                                summary where the setting stands, so the log shows how far
//                                it got.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/control_settings.h"
#include "commands/map_output_settings.h"

namespace kivran::commands {

// Settings that the summary reads or completes but whose owning subsystems do not hold them
// yet. Each field keeps the value the run has until its owner sets it; when the owner's
// record gains the field, the summary reads it there and the field leaves this record.
struct PendingEchoSettings {
  // Output-due flag of each format slot of each zone (zones 0..n); the time-step stage sets
  // and clears them per output step once it owns them.
  std::vector<std::array<bool, kMapOutputSlots>> output_due;
  // SX storage is taken from outside the cell (a 1D node or a GIS object).
  bool sx_storage_non_cell = false;
  // Version of the grid solver library, reported on the scheme line.
  std::int32_t velix_solver_version = 1;
  // Cells that auto-termination watches; pass 2 counts them.
  std::int32_t auto_terminate_cell_count = 0;
  // Wind output is written (the wind boundaries decide it).
  bool wind_output = false;
  // The link to the ULMA 1D scheme is in use (the 1D network set-up decides it).
  bool ulma_link = false;
  // This build offers the sub-grid radius option.
  bool sgs_radius_option = true;
  void reset() { *this = PendingEchoSettings{}; }
};
PendingEchoSettings& pending_echo_settings();

// Where the summary tells the user to turn when it meets a setting it cannot report.
inline constexpr std::string_view kSupportContact = "support@kivran.example";

// Completes the settings that the summary reports in their final form. Leaves codes that it
// does not know alone: the summary refuses them where they stand.
void normalise_echoed_settings(ControlSettings& cs);

// Writes the 26 sections to the log unit. The main control file (open on control_unit, at
// its end; negative: none) is read again from its first line for its Read File lines and is
// left at its end. bed_resistance_code: -1 Manning n, -2 Manning M, -3 n from materials,
// 0 Chezy, N > 0 Chezy recalculated every N steps.
void echo_control_settings(int control_unit, int log_unit, std::int32_t bed_resistance_code);

}  // namespace kivran::commands
