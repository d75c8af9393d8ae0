#pragma once
// The 2D restart file (.krf) of the classic solver: the state of every 2D domain, one domain
// per call, as a sequence of length-framed records (a 4-byte length, the bytes, the length
// again; native byte order). Layout 1 holds the real cells of each field, layout 2 the
// whole padded fields and the state the solver carries beyond them. Reals are 8 bytes in
// both builds, flags 4-byte logicals. The set-up's restart reader expects exactly this
// sequence.
//
// With the time in the name each restart is a file of its own in the "krf" folder beside
// the run's results, and the 1D network's restart file is named to pair with it; with
// "OVERWRITE" every restart rewrites the run's one file.

#include <cstdint>
#include <span>
#include <string>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

using kivran::real;

struct RestartFileSettings {
  int version = 2;
  bool time_in_name = true;
  std::string default_name;  // the run's output stem and ".krf"
  double end_time = 0;       // hours: below 999.9 the hours of the name take three digits
};

// The time of a restart file's name: "012_30_00" for 12.5 h in a run that ends before
// 999.9 h, "000012_30_00" otherwise.
std::string restart_time_text(double hours, double end_time);
// The 2D file's name at `hours`, and the 1D network's file paired with it ("" with
// "OVERWRITE", which leaves the 1D name alone).
std::string restart_2d_name(const RestartFileSettings& s, double hours);
std::string restart_1d_name(const RestartFileSettings& s, double hours);

// One domain's fields over its padded grid (g.nx by g.ny, first index fastest).
struct RestartRecordFields {
  std::span<const real> h2, u2, v2, h1, u1, v1, fru, frv, frdu, frdv, upu, upv;
  std::span<const Flag> cdry, cact;
  std::span<const std::int32_t> cwet;
  std::span<const Flag> uwet, vwet;
  std::span<const real> hq_floor;  // one per HQ boundary entry of the domain
  std::span<const real> hq_flow;   // the smoothed flow of each (layout 2, after the floors)
};

// What a sequence of calls shares: the file's unit from domain 1's call to the last one's.
struct RestartWriteCall {
  int& unit;
  int log_unit = 0;
  int domain = 1, domain_count = 1;
  double model_time = 0;    // hours: names the file
  double restart_time = 0;  // hours: the time the file was due, recorded in it
};

// Writes domain call.domain's records; domain 1 opens the file (replacing one of the same
// name), the last domain closes it. `one_d_name` becomes the paired 1D name when the time is
// in the name. A record of more bytes than its 4-byte length can hold, and a file that could
// not be written, end the run with their numbered messages.
void write_restart_2d(RestartWriteCall& call, const SolverGrid& g, const RestartRecordFields& f,
                      const RestartFileSettings& s, std::string& one_d_name);

}  // namespace kivran::classic_solver
