#include "core/numbers.h"
#pragma once
// Operating-control definitions: how a weir, gate, pump, prescribed-flow channel, pipe
// failure or dam breach moves during a run. The reader fills them from the operating-control
// files, the set-up resolves their node and channel IDs, the 1D step evaluates them every
// pass and the channel passes read the settings in force. Held in growable vectors: the
// definitions, blocks and variables that a model uses, not the fixed capacities.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kivran::network_reader {

inline constexpr int kMaxOcDefinitions = 1000;
inline constexpr int kMaxOcVariables = 100;
inline constexpr int kMaxOcBlocks = 100;
inline constexpr int kMaxOcConditions = 20;
inline constexpr int kMaxOcLevels = 10;
inline constexpr int kOcNameLength = 128;
inline constexpr int kOcVariableNameLength = 36;
inline constexpr std::int32_t kOcUnsetInt = -99999;
inline constexpr double kOcUnset = -99999.0;

// Structure type codes.
enum OcType : std::int32_t {
  kOcWeir = 1,
  kOcSluice = 2,
  kOcCulvert = 3,
  kOcSpillway = 4,
  kOcPump = 6,
  kOcQChannel = 7,
  kOcPipeFailure = 8,
  kOcDamFailure = 9,
};

// State codes of a controlled structure (also the named constants of conditions).
enum OcState : std::int32_t {
  kOcUnknown = 0,
  kOcOff = 1,
  kOcOn = 2,
  kOcOpening = 3,
  kOcClosing = 4,
  kOcSteady = 5,
  kOcClosed = 6,
  kOcFullyOpen = 7,
  kOcConstant = 8,
  kOcVariable = 9,
  kOcDry = 10,
  kOcBelowSoffit = 11,
  kOcStarting = 12,
  kOcStopping = 13,
  kOcPumpCurve = 14,
};

// One input variable of a definition, or a block's assignment to one.
struct OcVariable {
  std::int32_t source = -1;       // -1 unset in a definition's list, -2 not assigned in a block
  std::int32_t kind = 1;          // 2 for the day and status sources
  std::int32_t target_index = -1;  // node, channel, definition or 2D column
  std::int32_t cell_j = -1;       // 2D row
  std::int32_t domain_index = -1;
  std::int32_t mesh_cell = -1;
  double value = 0.0;
  std::string name;    // as written left of "==", at most 36 characters
  std::string target;  // the node or channel ID it reads, upper case
};
// Entries 0 to 100; entry 0 is never a variable.
using OcVariableList = std::array<OcVariable, kMaxOcVariables + 1>;

// The settings of a definition or a block: four modes, twenty-six reals and the change rule
// of each (code k for mode k, code k + 4 for parameter k). Accessors count from 1.
struct OcSettings {
  std::array<std::int32_t, 4> modes;
  std::array<double, 26> parameters;
  std::array<std::int32_t, 30> codes;
  OcSettings() {
    modes.fill(kOcUnsetInt);
    parameters.fill(kOcUnset);
    codes.fill(-1);
  }
  std::int32_t& mode(int k) { return core::at1(modes, k); }
  double& parameter(int k) { return core::at1(parameters, k); }
  std::int32_t& code(int k) { return core::at1(codes, k); }
  std::int32_t mode(int k) const { return core::at1(modes, k); }
  double parameter(int k) const { return core::at1(parameters, k); }
  std::int32_t code(int k) const { return core::at1(codes, k); }
};

// Change rules of a setting.
enum OcChangeRule : std::int32_t { kOcReplace = -1, kOcAdd = 1, kOcSubtract = 2, kOcMultiply = 3, kOcDivide = 4 };

// One condition of an IF or ELSE IF line.
struct OcCondition {
  std::int32_t comparison = -1;  // 0 =, 1 <, 2 <=, 3 >, 4 >=, 5 ==, 6 <>
  std::int32_t joiner = -1;      // 0 AND, 1 OR with the conditions before
  std::int32_t left_variable = 0, right_variable = 0;  // -k: variable k at the last change
  std::int32_t left_form = -1, right_form = -1;        // -1 alone, 0 constant, 1 + 2 - 3 * 4 /
  std::int32_t value_kind = 1;
  std::int32_t spare = -1;
  double left_value = 0.0, right_value = 0.0;
};

struct OcBlock {
  std::int32_t n_conditions = 0;  // 0 for ELSE
  std::int32_t level = 0;
  bool unchanged = false;  // a NO CHANGE block
  std::int32_t spare = 0;
  OcVariableList variables;
  OcSettings settings;
  std::array<OcCondition, kMaxOcConditions> conditions{};
  OcBlock() {
    for (OcVariable& v : variables) v.source = -2;
  }
  OcCondition& condition(int m) { return core::at1(conditions, m); }
  const OcCondition& condition(int m) const { return core::at1(conditions, m); }
};

struct OperatingControl {
  std::int32_t oc_type = -1;
  std::int32_t channel = -1;  // set when the definition is attached to its channel
  std::string oc_name;
  std::int32_t n_variables = 0;
  std::int32_t n_blocks = 0;
  std::int32_t status = 0, last_status = 0;
  double last_change_time = 0.0;  // hours
  OcVariableList variables, live_variables, change_snapshot;
  OcSettings default_settings;
  std::vector<OcBlock> blocks;  // n_blocks of them
  OcSettings current_settings;
  std::int32_t gate_type = kOcUnsetInt;  // 1 vertical underflow .. 4 horizontal double
  std::int32_t spare = kOcUnsetInt;
  std::int32_t orifice_shape = kOcUnsetInt;  // 1 circular, 2 rectangular
  std::int32_t breach_type = kOcUnsetInt;    // 1 V shape, 2 trapezoidal, 3 trapezoidal wide
  std::array<double, 10> run_reals;          // actual values 1, 2, 3, then spares
  OperatingControl() { run_reals.fill(kOcUnset); }

  OcVariable& variable(int k) { return variables[static_cast<std::size_t>(k)]; }
  const OcVariable& variable(int k) const { return variables[static_cast<std::size_t>(k)]; }
  OcBlock& block(int b) { return core::at1(blocks, b); }
  const OcBlock& block(int b) const { return core::at1(blocks, b); }
  double& actual_value_1() { return run_reals[0]; }
  double& actual_value_2() { return run_reals[1]; }
  double& actual_value_3() { return run_reals[2]; }
  double actual_value_1() const { return run_reals[0]; }
  double actual_value_2() const { return run_reals[1]; }
  double actual_value_3() const { return run_reals[2]; }
  // The run-time quantity a variable of source 51, 61 or 62 reads; nullptr for others.
  double* actual_value_of_source(std::int32_t source);
};

struct OperatingControls {
  std::vector<OperatingControl> definitions;  // nOC = definitions.size()
  double start_time = 0.0;                    // hours, given to init_operating_controls
  // Definitions read from the files; once the operated channels have taken their private
  // copies, `definitions` holds the copies (copy k serves the channel whose oc_number is k).
  std::int32_t n_read = 0;
  std::int32_t count() const { return static_cast<std::int32_t>(definitions.size()); }
  OperatingControl& at(std::int32_t d) { return core::at1(definitions, d); }
  void reset() { *this = OperatingControls{}; }
};
OperatingControls& operating_controls();

// Clears the table before the 1D control file is read; new definitions start with their
// last change at start_time (hours).
void init_operating_controls(double start_time);
// The same at the start time the run set in operating_controls().start_time: the set-up's
// clearing of the table.
void init_operating_controls_at_start();
// The setting of a pump's copy that holds the height of its outlet pipe (no control-file line
// sets it: the channel's diameter fills it).
inline constexpr int kOcPumpOutletHeight = 6;

// Adds a definition with every field at its default.
OperatingControl& add_operating_control();
// Set real setting k (mode k) of the defaults and of every block wherever it is still
// unset: structure dimensions defaulted from the channel data.
void fill_unset_oc_parameter(OperatingControl& d, int k, double value);
void fill_unset_oc_mode(OperatingControl& d, int k, std::int32_t value);

// The slots of one gate dimension in the settings: its mode, full value, fraction, length and
// speed.
struct OcGateSlots {
  int mode, full, fraction, length, speed;
};
inline constexpr OcGateSlots kOcSluiceSlots{2, 2, 3, 4, 5}, kOcSpillwaySlots{2, 2, 3, 4, 6},
    kOcCulvertSlots{2, 3, 5, 4, 6}, kOcWeirWidthSlots{2, 3, 7, 5, 9};
// The target of a gate dimension (0 closed, the full value open, or the fraction or length of
// mode 3, the fraction clamped to 0..1 and written back), written into its length slot; the
// speed from the travel period when one is given. False when the mode is none of the three.
bool oc_gate_target(OcSettings& s, const OcGateSlots& g, double& target);
// The lowering of a weir's crest below its full height that its height setting asks for.
bool oc_weir_lowering_target(OcSettings& s, double& lowering);
// The opening the definition's default settings put its structure at when the run starts:
// fills the actual values still unset (a failure starts intact, a pump at rest).
void set_oc_start_values(OperatingControl& d);

}  // namespace kivran::network_reader
