#pragma once
// The 1D network set-up of set-up stage 3: its phases in their fixed order, each a pass
// over the 1D control file or a step over the node and channel tables, with a start and an
// end marker in the start-up time summary, and the one stop on input errors. The bodies
// that later 1D folders provide are installed at start-up; a phase the run reaches without
// its body ends the set-up with a numbered message.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/service_records.h"
#include "network_reader/jcf_pass.h"
#include "network_reader/operating_controls.h"

namespace kivran::network_reader {

inline constexpr int kSetupPhases = 30;

// The phase's start or end marker ("Start ..." / "End ...").
std::string phase_marker(int phase, bool start);
void write_phase_marker(int phase, bool start);

// The phases whose bodies the table below holds, by number: 4, 12 and 15 have entries of
// their own, 13, 14, 29 and 30 are the set-up's own steps.
inline constexpr std::array<int, 23> kPhaseBodyNumbers = {1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 16, 17,
                                                          18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
using PhaseBody = void (*)();

struct SetupPhaseBodies {
  std::int32_t (*pit_database_pass)() = nullptr;       // curves stored
  void (*init_operating_controls)() = &init_operating_controls_at_start;
  std::int32_t (*operating_control_pass)() = nullptr;  // definitions read
  void (*connector_pass)() = nullptr;
  void (*node_manhole_pass)() = nullptr;
  void (*second_channel_pass)() = nullptr;  // writes phase 4's markers per layer
  // The bodies of kPhaseBodyNumbers, in its order (body() finds one by its number).
  std::array<PhaseBody, kPhaseBodyNumbers.size()> phase{};
  // The initial-water-level commands of phase 12, one line at a time.
  void (*iwl_command)(const JcfLine& line) = nullptr;
  // Reads one reporting-location layer into the three tables, advancing their read counts.
  void (*read_reporting_locations)(int log_unit, const std::string& file, bool& setup_error) = nullptr;
  // The body of phase n, one of kPhaseBodyNumbers.
  PhaseBody& body(int n);
  // Back to the set-up's own bodies.
  void reset();
};
SetupPhaseBodies& setup_phase_bodies();
KIVRAN_SERVICES(setup_phase_bodies, pit_database_pass, init_operating_controls, operating_control_pass,
                connector_pass, node_manhole_pass, second_channel_pass, phase, iwl_command,
                read_reporting_locations)
// The set-up's own phase bodies: what setup_phase_bodies() holds from the start (a test may
// stand in for any of them).
SetupPhaseBodies own_setup_phase_bodies();

// The whole set-up over network_1d(), one_d_switches() and one_d_settings(). The tables
// are allocated by the 1D sizing of stage 1. On an input error the run ends.
void setup_1d_network();

// "ERRORS found in 1D input data." when setup_error is set.
void stop_on_setup_error();

// Pieces of the sequence that stand on their own.
void name_generated_nodes();
// The name of the k-th node generated for the boundary lines (1-based): "ZZ" and k in 8 digits.
std::string generated_node_id(std::int32_t k);
void set_roughness_heights(bool us_units);

}  // namespace kivran::network_reader
