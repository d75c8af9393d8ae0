#pragma once
// The 1D results at output times: after every full step the network's state is sampled
// (directly, or smoothed over three steps with weights 1, 2, 1 when output times are further
// apart than a step and a half), the run's extremes, full-conduit times and pit surcharges are
// kept, and at each output time one record goes into the 1D result store.

#include <array>
#include <cstdint>
#include <vector>

#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/results_1d.h"
#include "network_reader/structure_flow_entries.h"

namespace kivran::network_hydraulics {

using Text2 = std::array<char, 2>;
using Losses3 = std::array<real, 3>;

// What the pass keeps between steps.
struct ResultsSampling {
  // Per channel and node: the sample, the running sum 2 x(n-1) + x(n-2), and x(n-1).
  std::vector<std::array<double, 3>> v, q, h;
  // The sample's text and the previous step's.
  std::vector<std::array<Text2, 2>> regime, status;
  std::vector<Text2> v_min_text, v_max_text, q_min_text, q_max_text, h_min_text, h_max_text;
  std::vector<double> error_sum;      // per node: error rate x step (hours) since the last record
  std::vector<double> link_error_sum;  // per node: 1D/2D link error rate x step (hours), likewise
  // The limits the limiters held channels' velocities and nodes' heads to (shown with the
  // regimes' "L"): the pass's, then the sample's and the previous step's.
  std::vector<double> channel_limit;
  std::vector<std::array<double, 2>> limits, node_limits;
  std::vector<double> largest_energy;  // per node, never decreasing
  std::vector<double> channel_full_area;  // per channel; -1 for one that cannot run full
  std::vector<Text2> channel_regime;      // the channel pass's two characters
  std::vector<Losses3> channel_losses;    // and the three loss coefficients it used
  std::vector<std::array<Losses3, 2>> losses;  // the sample's losses and the previous step's
  double previous_time = 0.0;             // seconds, of the previous step
  double next_output = 0.0;               // hours
  double height_tolerance = 0.0;          // of the stop-after-maxima end option
  double pit_cutoff_depth = 0.0;          // PIT SURCHARGE CCA CUTOFF DEPTH
  bool energy_output = false;             // OUTPUT DATA TYPE includes E
  bool structure_totals_output = false;   // coupled to a solver library, OUTPUT DATA TYPE includes S
  std::int32_t maxima_rise_count = 0;
  double last_maxima_rise_time = -99999.0;  // hours
  void reset() { *this = ResultsSampling{}; }
};
ResultsSampling& results_sampling();

// At run start: the samples start from a constant history of the initial state.
void start_results(const JoldaState& s, HeadSolveData& h, ResultsSampling& r);

// One pass after a full step (its time in s.clock).
void results_pass(JoldaState& s, HeadSolveData& h, ResultsSampling& r, network_reader::Results1d& out);

// The totals of the structure-flow entries from the pass's samples: each entry's lists of
// channels, then the combined entries from the entries they name, in entry order.
void structure_flow_totals(const JoldaState& s, const ResultsSampling& r, network_reader::StructureFlowEntries& e);

// The two over the module records: the 1D step's result phases.
void start_results_phase(JoldaState& s);
void results_phase(JoldaState& s);

// At the end of a run that takes no step past its end time (on the grid solver): a smoothed
// record waits for the step after its output time, so the last output time gets its record
// from one more pass over the last state, as the step after the end would give it.
void close_results_phase(JoldaState& s);

}  // namespace kivran::network_hydraulics
