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

// Logs the points when verbose is above 0, then the number of points that keep the times
// strictly increasing (a warning names where the series is cut).
int kept_points(LogChannel& log, int verbose, int nPoints, const real* t, const real* data);
// The graph of the first kept points; triggerIndex is 1-based (0 or less: none).
GraphRecord make_graph(int bcType, int interpolationType, int kept, const real* t, const real* data,
                       int triggerIndex, int triggerDirection, real triggerValue);
// A water level series holding the -9999 "no level" marker becomes a zero slope series.
void replace_missing_levels(LogChannel& log, GraphRecord& g);

// Value of a graph at x; a trigger watches the evaluation group results.
double evaluate_graph(GraphRecord& g, double x, const std::vector<double>& groups);
void evaluate_vector_graph(VectorGraph& g, double x, double out[2]);

}  // namespace kivran::solvers
