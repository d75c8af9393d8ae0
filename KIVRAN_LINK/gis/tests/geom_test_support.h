#pragma once
// Shared helpers of the geometry tests: regions in the stored ring layout and a runner for
// paths that end the run.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/terminator.h"
#include "gis/geom_mod.h"

namespace kivran::gis::testing {

using kivran::real;

// A region built ring by ring: each ring given open (no repeated first point) is stored
// closed, followed by the extra element that repeats its second point.
struct Region {
  std::vector<real> x, y;
  std::vector<int> ends;
  int n() const { return static_cast<int>(x.size()); }
  int parts() const { return static_cast<int>(ends.size()); }
  real xmin() const {
    real m = x.at(0);
    for (real v : x) m = std::min(m, v);
    return m;
  }
  Region& ring(const std::vector<std::pair<double, double>>& pts) {
    for (const auto& p : pts) {
      x.push_back(static_cast<real>(p.first));
      y.push_back(static_cast<real>(p.second));
    }
    x.push_back(static_cast<real>(pts[0].first));
    y.push_back(static_cast<real>(pts[0].second));
    ends.push_back(static_cast<int>(x.size()));
    x.push_back(static_cast<real>(pts[1].first));
    y.push_back(static_cast<real>(pts[1].second));
    return *this;
  }
};

struct FatalResult {
  bool ended = false;
  int status = -1;
  std::string console;
};

// Runs fn with the throwing terminator and the console captured.
inline FatalResult run_fatal(const std::function<void()>& fn) {
  FatalResult r;
  std::ostringstream out;
  auto& streams = core::console_streams();
  const auto saved = streams;
  streams.out = &out;
  streams.err = &out;
  std::istringstream in;
  streams.in = &in;
  streams.interactive = false;
  {
    core::ScopedTerminator guard(&core::throwing_terminator);
    try {
      fn();
    } catch (const core::ProcessExit& e) {
      r.ended = true;
      r.status = e.status;
    }
  }
  streams = saved;
  r.console = out.str();
  return r;
}

inline bool is_double() { return sizeof(real) == 8; }

}  // namespace kivran::gis::testing
