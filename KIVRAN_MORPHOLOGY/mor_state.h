#pragma once
// The morphology module's own data: the run's settings, each domain's sediment parameters
// and the places of its per-cell slices in the engine's workspace, and the parameter set of
// the current domain. One record, reached through morphology_state().

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::morphology {

using kivran::real;

inline constexpr int kMaxDomains = 100;
inline constexpr int kMaxWorkspaceLayers = 1000;
inline constexpr int kMaxReadFileLevels = 10;
inline constexpr int kRealSlices = 12;
inline constexpr int kUnitBase = 2000;
inline constexpr const char* kModuleName = "KIVRAN MORPHOLOGY";

// Per-cell input defaults, before a domain's control file is read.
inline constexpr real kDefaultD50 = real(0.00016);
inline constexpr real kDefaultD90 = real(0.00016);
inline constexpr real kDefaultVoids = real(0.4);
inline constexpr real kDefaultBedLimit = real(-99999.0);
inline constexpr std::int32_t kDefaultBedCode = 1;

// The real slices of a domain, in workspace order.
enum Slice : int {
  kD50 = 0, kD90, kInsituVoids, kDepositionVoids, kBedLimit, kDzPrevious, kSlumpDz, kDz, kInflowConc, kAlpha,
  kScratch, kDzCorner
};

struct SedimentParameters {
  real fall_velocity = 0;
  bool fall_velocity_auto = true;
  real current_roughness = 0;
  bool current_roughness_auto = true;
  real wave_roughness = 0;
  bool wave_roughness_auto = true;
  real mixing_layer = 0;
  bool mixing_layer_auto = true;
  real reference_level = 0;
  bool reference_level_auto = true;
  real mixing_coefficient = real(1.05);
  bool mixing_coefficient_auto = true;
  real sand_density = real(2650);
  real water_density = real(1000);
  real time_centring = real(0.5);
  real slump_slope = real(1);
  real slump_limit = real(0.1);
  real bed_change_limit = real(0.1);
  real concentration_factor = real(1);
  bool erosion_vanrijn = true;
  bool deposition_eyesink = true;
  bool cell_sides_high = false;
  bool velocity_centred = false;
};

// Where a domain's slices start: 1-based element numbers of the real and integer workspace
// arrays, kept 8 bytes wide so that a large model's slices are found where they lie.
struct SliceOffsets {
  bool laid_out = false;
  bool morphology = false;
  std::array<std::int64_t, kRealSlices> real_offset{};
  std::int64_t int_offset = 0;
  std::int64_t nxp = 0, nyp = 0;
};

struct RunSettings {
  int log_unit = 0;
  int workspace_unit = 0;
  int workspace_layer_count = 0;
  std::vector<std::string> workspace_layers;
  int dat_unit = -1;
  std::string dat_file;  // the path it was opened on
  std::string check_base, projection_file, projection_text;
  bool projection_is_error = true;
  bool save_date_check = false;
  std::string save_date_extension;
  bool save_date_is_error = false;
  int read_file_level = 0;
  std::array<int, kMaxReadFileLevels + 1> read_file_units{};
  int gauge_domain = 0;
  double cutoff_depth = 0;
  std::int32_t dat_value_count = 0, dat_flag_count = 0;
  std::int64_t dat_flags_written = 0, dat_values_written = 0;
  bool started = false;
};

struct MorphologyState {
  RunSettings run;
  std::array<SedimentParameters, kMaxDomains + 1> parameters{};  // [domain]
  std::array<SliceOffsets, kMaxDomains + 1> offsets{};           // [domain]
  SedimentParameters current;
  void reset();
};
MorphologyState& morphology_state();

// A domain number the module can hold; a fatal message otherwise.
int checked_domain(int domain);

// A domain's slices over the engine's workspace arrays; a domain whose slices were never laid
// out ends the run with an ERROR line.
struct DomainSlices {
  std::int64_t nxp = 0, nyp = 0;
  std::array<real*, kRealSlices> r{};
  std::int32_t* bed_code = nullptr;
  bool morphology = false;
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nxp);
  }
  std::size_t cells() const { return static_cast<std::size_t>(nxp * nyp); }
};
DomainSlices domain_slices(int domain, real* a, std::int32_t* ia);

// The module's fatal path: the lines to the log and console, then the end of the run.
[[noreturn]] void fatal(const std::string& line1, const std::string& line2 = {});

}  // namespace kivran::morphology
