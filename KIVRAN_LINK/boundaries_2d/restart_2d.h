#pragma once
// The start state of a 2D domain: read from a 2D restart file (.krf, layouts 1 and 2) on the
// classic solver, or set from an initial water level otherwise.

#include <cstdint>
#include <span>
#include <string>

#include "geometry_control/domain_2d.h"
#include "kivran/real.h"

namespace kivran::boundaries_2d {

// The domain's fields over its padded grid (nx*ny, first index fastest), named by the order
// of the file: h2, u2, v2 come first and hold the previous half step, h1, u1, v1 the levels
// and velocities now. Flags are 4-byte logicals (-1 true) in the file; the dry, active and
// face flags are a byte each in the run.
struct RestartFields {
  std::span<real> h2, u2, v2, h1, u1, v1;
  std::span<real> fru, frv, frdu, frdv, upu, upv;
  std::span<std::int8_t> cdry, cact;
  std::span<std::int32_t> cwet;
  std::span<std::int8_t> uwet, vwet;
  std::span<real> hq_floor;  // one per HQ boundary entry of the domain
  std::span<const std::int32_t> code;
  std::span<std::int32_t> code_is_null;  // set where a window cell's code is -1 (empty: none kept)
  std::span<real> hq_flow;  // the smoothed flow of each HQ entry, when the file holds it
  bool hq_flow_read = false;
};

// Where the reader stands: the open unit between domain 1 and the last domain.
struct RestartReadState {
  int unit = 0;
  std::string status;  // "Reading Restart File <path>"
  void reset() { *this = RestartReadState{}; }
};
RestartReadState& restart_read_state();

// The layout named in a restart file (its third record), as the control file reader learns
// it before set-up; 0 when the file cannot tell.
int restart_file_version(const std::string& path);

// Reads domain `domain` (1..domain_count) of the file: domain 1 opens it, the last domain
// closes it. `version` is the layout selected for the run. Every fault ends the run with its
// message.
void read_restart_2d(int log_unit, int domain, int domain_count, const std::string& path, int version,
                     const geometry_control::Domain2D& d, RestartFields& f);

struct InitialLevelSettings {
  bool automatic = false;  // from the water-level boundary at the start
  real automatic_level = real(0);
  bool domain_has_levels = false;  // its geometry set them already
  real constant_level = real(0);
};

// Initial water levels when no restart is read; a constant level is given to the cells the
// solve takes (`code`, the cells' codes).
void set_initial_water_levels(int log_unit, const geometry_control::Domain2D& d, const InitialLevelSettings& s,
                              std::span<real> h, std::span<real> u, std::span<real> v,
                              std::span<const std::int32_t> code);

}  // namespace kivran::boundaries_2d
