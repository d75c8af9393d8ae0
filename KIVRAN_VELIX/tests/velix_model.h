#pragma once
// Builds small models through the library's C interface for the tests.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kivran/solver_options.h"
#include "velix_exports.h"

namespace velix_test {

using kivran::real;
using Options = kivran::solver_options::GridOptions<real>;

// A grid of nx rows (x, spacing dx) by ny columns; element (i, j) at i * ny + j.
struct ModelSetup {
  int nx = 12, ny = 12;
  double dx = 1.0;
  int scheme = 1, order = 1, slabs = 1;
  bool adaptive = false, massBalance = false, nanCount = false, maxima = false;
  int repeats = 10, displayInterval = 0;
  double timestep = 0.05, controlFactor = 1.0, timestepMinimum = 0.0, timestepMaximum = 1e6;
  double wet = 0.002, startTime = 0.0;
  double nutM = 0.0, nutC = 0.0;
  int plotTimes = 0;
  double plotStart = 0.0, plotInterval = 0.0;
  std::vector<real> zc, h, u, v, n;  // n: Manning's n of every face (empty: 0.01 everywhere)
  std::vector<int> codes;            // cell codes (empty: all 0; the outer rings are sealed anyway)
  std::vector<double> slabWeights;
  // Further option changes, and a log file that survives the finalise of initialise().
  std::function<void(Options&)> options;
  std::string logFile;

  std::size_t cells() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(j);
  }
  // Bed and initial depth of every cell from f(i, j) -> {bed, depth}.
  template <class F>
  void terrain(F f) {
    zc.assign(cells(), 0);
    h.assign(cells(), 0);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const auto [bed, depth] = f(i, j);
        zc[at(i, j)] = static_cast<real>(bed);
        h[at(i, j)] = static_cast<real>(depth);
      }
  }
  void flat(double level, double bed = 0.0) {
    zc.assign(cells(), static_cast<real>(bed));
    h.assign(cells(), static_cast<real>(level - bed));
  }
};

// The options of a setup, before its own changes.
inline Options options_of(const ModelSetup& s) {
  Options o{};
  o.ny = s.ny;
  o.nx = s.nx;
  o.spatial_scheme = 3;
  o.temporal_scheme = s.scheme;
  o.display_interval = s.displayInterval;
  o.timestep_repeats = s.repeats;
  o.spatial_order = s.order;
  o.nan_count = s.nanCount ? 1 : 0;
  o.adaptive = s.adaptive ? 1 : 0;
  o.store_maximums = s.maxima ? 1 : 0;
  o.mass_balance = s.massBalance ? 1 : 0;
  o.plot_output_times = s.plotTimes;
  o.wet_dry_depth = static_cast<real>(s.wet);
  o.viscosity_1 = static_cast<real>(s.nutM);
  o.viscosity_2 = static_cast<real>(s.nutC);
  o.cell_dy = o.cell_dx = static_cast<real>(s.dx);
  o.start_time = static_cast<real>(s.startTime);
  o.timestep = static_cast<real>(s.timestep);
  o.control_number_factor = static_cast<real>(s.controlFactor);
  o.timestep_minimum = static_cast<real>(s.timestepMinimum);
  o.plot_output_start = static_cast<real>(s.plotStart);
  o.plot_output_interval = static_cast<real>(s.plotInterval);
  o.boundary_viscosity_factor = 1;
  o.water_density = 1000;
  o.wind_wave_depth_2 = real(0.1);
  o.timestep_maximum = static_cast<real>(s.timestepMaximum);
  o.global_weir_factor = 1;  // the weir factors 0 leave levels unlimited
  return o;
}

// The library's model start with the options as the engine writes them.
inline void initialise_model(const Options& o, int* err) {
  kivran::solver_options::IntSlots ints;
  kivran::solver_options::RealSlots<real> reals;
  kivran::solver_options::encode(o, ints, reals);
  velixInitialiseModel(ints.data(), reals.data(), err);
}

// Face and corner elevations from the cell elevations: the higher neighbour.
inline void face_elevations(const ModelSetup& s, std::vector<real>& zu, std::vector<real>& zv,
                            std::vector<real>& zh) {
  zu = zv = zh = s.zc;
  for (int i = 0; i < s.nx; ++i)
    for (int j = 0; j < s.ny; ++j) {
      const int i1 = std::min(i + 1, s.nx - 1), j1 = std::min(j + 1, s.ny - 1);
      zu[s.at(i, j)] = std::max(s.zc[s.at(i, j)], s.zc[s.at(i1, j)]);
      zv[s.at(i, j)] = std::max(s.zc[s.at(i, j)], s.zc[s.at(i, j1)]);
      zh[s.at(i, j)] = std::max(std::max(zu[s.at(i, j)], zv[s.at(i, j)]), s.zc[s.at(i1, j1)]);
    }
}

// Fresh library state, hardware, options and initial state; returns the first error.
inline int initialise(const ModelSetup& s) {
  velixFinalise();
  if (!s.logFile.empty()) velixSetLogFilename(s.logFile.c_str(), s.logFile.size());
  int err = 0;
  int hw = 1, count = s.slabs, peer = 0;
  std::vector<int> ids(static_cast<std::size_t>(std::max(count, 1)), 0);
  std::vector<double> w = s.slabWeights.empty() ? std::vector<double>(ids.size(), 1.0) : s.slabWeights;
  velixSetHardware(&hw, &count, &peer, ids.data(), w.data(), &err);
  if (err) return err;
  Options o = options_of(s);
  if (s.options) s.options(o);
  initialise_model(o, &err);
  return err;
}

inline int load_state(ModelSetup& s) {
  int err = 0;
  std::vector<real> zu, zv, zh;
  face_elevations(s, zu, zv, zh);
  if (s.u.empty()) s.u.assign(s.cells(), 0);
  if (s.v.empty()) s.v.assign(s.cells(), 0);
  velixSetzhuv(s.zc.data(), zu.data(), zv.data(), zh.data(), s.h.data(), s.u.data(), s.v.data(), &err);
  if (err) return err;
  std::vector<int> codes = s.codes.empty() ? std::vector<int>(s.cells(), 0) : s.codes;
  velixSetActiveLayer(codes.data(), &err);
  if (err) return err;
  if (!s.n.empty()) velixSetManningsNLayer(s.n.data(), s.n.data(), &err);
  return err;
}

inline int pre_run(ModelSetup& s) {
  int err = 0;
  velixPreRun(s.zc.data(), &err);
  return err;
}

// Initialise, load and pre-run in one go (graphs, if any, go between initialise and load).
inline int build(ModelSetup& s) {
  if (int err = initialise(s)) return err;
  if (int err = load_state(s)) return err;
  return pre_run(s);
}

struct RunResult {
  int err = 0;
  double tEnd = 0, dtRun = 0;
};

// Runs to tEnd as the engine does: a call that stops early on the library's wall-clock limit
// (a loaded machine reaches it even on a small model) is followed by another. A single-step
// request (dtRun < 0) makes one call. dtRun comes back as the time advanced in all.
inline RunResult run_to(double tEnd, double dtRun = 0.0) {
  RunResult r;
  std::vector<double> po(1024, 0.0);
  double advanced = 0;
  for (int calls = 0; calls < 10000; ++calls) {
    r.tEnd = tEnd;
    r.dtRun = dtRun;
    double tMax = 0;
    velixRunModel(&r.tEnd, po.data(), &tMax, &r.dtRun, &r.err);
    advanced += r.dtRun;
    if (r.err || dtRun < 0 || std::fabs(r.tEnd - tEnd) < 1e-9) break;
  }
  r.dtRun = advanced;
  return r;
}

inline RunResult run_until(double tEnd) { return run_to(tEnd); }

struct Fields {
  std::vector<real> h, u, v, level, hAve;
};

inline Fields pull(const ModelSetup& s) {
  Fields f;
  f.h.assign(s.cells(), 0);
  f.u.assign(s.cells(), 0);
  f.v.assign(s.cells(), 0);
  f.level.assign(s.cells(), 0);
  f.hAve.assign(s.cells(), 0);
  velixPullhuv(f.h.data(), f.u.data(), f.v.data());
  velixPullElev(f.level.data());
  velixPullhAve(f.hAve.data());
  return f;
}

// Stored volume of the interior cells from the pulled volumes per unit area, summed in double.
inline double stored_volume(const ModelSetup& s, const std::vector<real>& hAve) {
  double v = 0;
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j) v += static_cast<double>(hAve[s.at(i, j)]) * s.dx * s.dx;
  return v;
}

struct Stats {
  std::array<int, 4> counts{};
  std::array<double, 16> stats{};
  std::array<double, 64> loads{};
};

inline Stats stats(int column = 0, int row = 0) {
  Stats s;
  s.counts[0] = column;
  s.counts[1] = row;
  velixRunStats(s.counts.data(), s.stats.data(), s.loads.data());
  return s;
}

}  // namespace velix_test
