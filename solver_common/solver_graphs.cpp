/*
 * Looks up time series at a given time, holding the end values outside the table. Inside it, both
 * evaluators use move_cursor, which starts from the interval stored in the record, so steadily
 * advancing times cost few steps. Evaluation therefore writes to the graph (cursor, and the
 * trigger's state and times), and two threads must not evaluate the same one at once.
 */
#include "solver_graphs.h"

#include <algorithm>
#include <cmath>

namespace kivran::solvers {

namespace {
// The interval of times that holds x, searched from the last one used
// (times[0] <= x < times[last] is the caller's to ensure).
std::size_t move_cursor(const std::vector<double>& times, double x, int& cursor) {
  // Ends because the times strictly increase. A time equal to a point stays in whichever adjoining
  // interval the cursor already held.
  for (;;) {
    if (x > times[static_cast<std::size_t>(cursor) + 1])
      ++cursor;
    else if (times[static_cast<std::size_t>(cursor)] > x)
      --cursor;
    else
      break;
  }
  return static_cast<std::size_t>(cursor);
}

}  // namespace

void replace_missing_levels(LogChannel& log, GraphRecord& g) {
  // One marker within 0.1 of -9999 is enough: the whole series is zeroed, real levels included,
  // and its times stay.
  if (g.bcType != 1 ||
      !std::any_of(g.data.begin(), g.data.end(), [](double d) { return std::fabs(d + 9999.0) < 0.1; }))
    return;
  log_to(log, "Replacing HT (level = -9999.0) boundary level defintion with new SLOPE (slope = 0.0) definition");
  g.bcType = 3;
  std::fill(g.data.begin(), g.data.end(), 0.0);
}

// Value of a graph at x; a trigger watches the evaluation group results.
double evaluate_graph(GraphRecord& g, double x, const std::vector<double>& groups) {
  if (g.tData.empty()) return 0.0;
  // Direction 1 fires at or above the trigger value, -1 at or below it: value 2, direction -1 and
  // result 1.5 give 0.5, which fires.
  if (!g.triggered && g.triggerIndex >= 0 && static_cast<std::size_t>(g.triggerIndex) < groups.size() &&
      (groups[static_cast<std::size_t>(g.triggerIndex)] - g.triggerValue) * g.triggerDirection >= 0.0) {
    g.triggered = true;
    // Times count from the firing moment: fired at 100, points 0 and 60 become 100 and 160. The
    // triggered flag keeps this shift from being applied twice.
    for (double& t : g.tData) t += x;
  }
  if (!g.triggered) return g.data.front();
  const std::size_t n = g.tData.size();
  if (x < g.tData.front() || n == 1) return g.data.front();
  if (x >= g.tData.back()) return g.data.back();
  const std::size_t i = move_cursor(g.tData, x, g.cursor);
  // A step series takes the value at the interval's end: points 0 and 10 with data 1 and 5 give 5
  // at time 4.
  if (g.interpolationType == 1) return g.data[i + 1];
  if (g.interpolationType == 2) {
    const double w = (x - g.tData[i]) / (g.tData[i + 1] - g.tData[i]);
    return g.data[i] + w * (g.data[i + 1] - g.data[i]);
  }
  return 0.0;
}

void evaluate_vector_graph(VectorGraph& g, double x, double out[2]) {
  const std::size_t n = g.tData.size();
  if (n == 0) {
    out[0] = out[1] = 0.0;
    return;
  }
  if (x < g.tData.front() || n == 1) {
    out[0] = g.tauX.front();
    out[1] = g.tauY.front();
    return;
  }
  if (x >= g.tData.back()) {
    out[0] = g.tauX.back();
    out[1] = g.tauY.back();
    return;
  }
  const std::size_t i = move_cursor(g.tData, x, g.cursor);
  const double w = (x - g.tData[i]) / (g.tData[i + 1] - g.tData[i]);
  out[0] = (1.0 - w) * g.tauX[i] + w * g.tauX[i + 1];
  out[1] = (1.0 - w) * g.tauY[i] + w * g.tauY[i + 1];
}

}  // namespace kivran::solvers
