#pragma once
// Time series of the solver libraries: hydrographs, boundary and tracer graphs with an
// optional trigger from an evaluation group, and the two-component shear-stress series;
// how they are added and how the run loop looks them up.

#include <vector>

#include "kivran/real.h"
#include "solver_log.h"

namespace kivran::solvers {

// A time series with an optional trigger from an evaluation group.
struct GraphRecord {
  int bcType = 0;
  int interpolationType = 1;
  std::vector<double> tData;
  std::vector<double> data;
  int triggerIndex = -1;
  int triggerDirection = 0;
  double triggerValue = 0.0;
  bool triggered = true;
  int cursor = 0;
};

struct VectorGraph {
  std::vector<double> tData, tauX, tauY;
  int cursor = 0;
};

// The number of points that keep the times strictly increasing (a warning names where the
// series is cut).
template <class T>
int monotonic_points(LogChannel& log, int nPoints, const T* t) {
  for (int i = 1; i < nPoints; ++i)
    if (t[i - 1] >= t[i]) {
      log_to(log, "WARNING: time data not monotonic, truncating nPoints to %i", i);
      return i;
    }
  return nPoints;
}
// Logs the points when verbose is above 0, then the number of points kept, as above. The
// points are the build's reals or doubles, as the library takes them.
template <class T>
int kept_points(LogChannel& log, int verbose, int nPoints, const T* t, const T* data) {
  if (verbose > 0)
    for (int i = 0; i < nPoints; ++i)
      log_to(log, "Point %i, t = %g [s], data = %g", i, static_cast<double>(t[i]), static_cast<double>(data[i]));
  return monotonic_points(log, nPoints, t);
}
// The graph of the first kept points; triggerIndex is 1-based (0 or less: none).
template <class T>
GraphRecord make_graph(int bcType, int interpolationType, int kept, const T* t, const T* data, int triggerIndex,
                       int triggerDirection, T triggerValue) {
  GraphRecord g;
  g.bcType = bcType;
  g.interpolationType = interpolationType;
  if (kept > 0) {
    g.tData.assign(t, t + kept);
    g.data.assign(data, data + kept);
  }
  g.triggerIndex = triggerIndex - 1;
  g.triggerDirection = triggerDirection;
  g.triggerValue = static_cast<double>(triggerValue);
  g.triggered = g.triggerIndex < 0;
  return g;
}
// A water level series holding the -9999 "no level" marker becomes a zero slope series.
void replace_missing_levels(LogChannel& log, GraphRecord& g);

// Value of a graph at x; a trigger watches the evaluation group results.
double evaluate_graph(GraphRecord& g, double x, const std::vector<double>& groups);
void evaluate_vector_graph(VectorGraph& g, double x, double out[2]);

}  // namespace kivran::solvers
