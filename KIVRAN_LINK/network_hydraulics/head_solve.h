#pragma once
// The head solve of the 1D step: each node's new water level from the flows of its channels,
// its boundary and linked inflows and its storage curve, or the level imposed on it (held at
// its bed, an SX level of the 2D model, an external scheme's level, a water-level boundary).
// It keeps the head-change limiter, reports negative depths, books the node's mass balance
// and marks each node with two status characters.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "kivran/real.h"
#include "network_hydraulics/jolda_step.h"

namespace kivran::network_hydraulics {

inline constexpr int kNodeListLength = 10;  // boundary entries and QT references per node

// A level-ordered curve with its coefficients (x ascending: a time in hours, a level or a
// flow), its cached row and the duration (hours) over which its values ramp in from zero.
struct HeadCurve {
  std::vector<real> x, v, b, c, d;
  bool spline = false;
  std::int32_t cached_row = 1;
  double ramp_hours = 0.0;
  std::int32_t rows() const { return static_cast<std::int32_t>(x.size()); }
};
struct HarmonicLevel {
  double a0 = 0, a1 = 0, w1 = 0, a2 = 0, w2 = 0, phase = 0;  // rad/s
  double ramp_hours = 0.0;
};
struct ConstantFlow {
  double q = 0.0, ramp_hours = 0.0;
};
// The boundaries of the network: entry k of a node counts through the kinds in this order.
struct HeadBoundaries {
  std::vector<HarmonicLevel> harmonic;   // level boundaries
  std::vector<HeadCurve> level_series;   // level against time
  std::vector<HeadCurve> level_of_flow;  // level against the node's net inflow
  std::vector<ConstantFlow> constant_flow;  // flow boundaries
  std::vector<HeadCurve> flow_series;       // flow against time; QT region r's inflow is curve r
  std::vector<HeadCurve> flow_of_level;     // flow against the node's level
};
// A time-series inflow into an appended node (one numbered above the reader's nodes).
struct AppendedInflow {
  std::int32_t node = 0;
  HeadCurve curve;
};
// A node's storage table: level (row 1 its bed, the last row its top), plan area with the
// area's coefficients, and the volume the mass balance builds.
struct NodeStorage {
  std::vector<real> level, area, area_b, area_c, area_d, volume;
  bool spline = false;
  std::int32_t cached_row = 1;
  std::int32_t rows() const { return static_cast<std::int32_t>(level.size()); }
};

// The head solve's settings and its own per-node data beside the step's state.
struct HeadSolveData {
  // Settings.
  double g = 9.81;
  double depth_limit_factor = 10.0;  // f of the full level bed + f (top - bed)
  bool head_limit_on = false;
  double head_limit_cap = 0.1, head_limit_floor = 0.001, head_creep = 1.2;
  bool mass_balance_on = false;
  double mass_balance_test_limit = 1.0;
  bool manholes_on = false;
  bool auto_hx_qx = true;
  bool x1d_warnings = false;
  double run_start_hours = 0.0;     // t0 of the boundary ramps
  double reevaluation_threshold = 0.1;
  std::int32_t reader_node_count = 0;  // nodes above it are appended nodes

  // Per node.
  std::vector<NodeStorage> storage;
  std::vector<std::int32_t> bc_type;  // 1 level, 2 flow
  std::vector<std::array<std::int32_t, kNodeListLength>> bc_entries;  // 0 empty
  std::vector<std::int32_t> check_code;  // 12: held at its bed
  // By its channels, set at run start: 0 open, 2 closed (or none), 10 and 11 the same with a
  // channel flagged as a closed conduit. A culvert reads its inlet node's.
  std::vector<std::int32_t> node_class;
  std::vector<double> sx_level, sx_level_prev;
  std::vector<std::array<double, 2>> qx_flow, qx_flow_prev;
  std::vector<std::array<std::int32_t, kNodeListLength>> qt_refs;  // r: in region r; -r: r's owner; 0 ends
  std::vector<std::array<char, kNodeListLength>> qt_filters;        // per reference: ' ', C, O or P
  std::vector<std::int32_t> extra_inflow_index;  // into extra_inflow, 0 none
  std::vector<double> extra_inflow;
  // What the SH and SD boundaries of the 2D domains send the node through their SC lines,
  // m3/s, set by the 2D scheme before each step.
  std::vector<double> sink_inflow;
  std::vector<double> head_limit;
  std::vector<std::int32_t> limiter_state;  // -1, 0, +1
  std::vector<std::array<char, 2>> status;
  std::vector<double> energy_level;
  std::vector<double> error_rate, error_volume, throughput, linked_volume;
  // Per node, of the last final form: the flow its 2D links passed less the flow the node took
  // of them (the lag of the blended exchange), m3/s.
  std::vector<double> link_error_rate;
  std::vector<std::int32_t> error_count;
  std::vector<double> manhole_through;  // a manhole's through discharge
  std::vector<std::int32_t> update_order;  // the nodes in processing order
  // Per channel.
  std::vector<std::int32_t> channel_type_code;
  std::vector<bool> channel_at_pit;
  std::vector<bool> channel_closed;  // flagged as a closed conduit
  std::vector<bool> channel_outside;  // computed by a solver library, not by this step
  // Per 2D domain (from 1): fetch a new linked value, and the weight of the current one.
  std::vector<bool> domain_refresh;
  std::vector<double> domain_weight;
  // The 2D side's linked flows are each exchange's average over the time the network is
  // about to step (the grid solver's and the quadtree mesh's): taken whole, not blended with
  // the last exchange's, so that the network books the water the cells passed.
  bool exchange_average_flows = false;

  HeadBoundaries boundaries;
  std::vector<std::string> qt_region_names;  // QT region r's name at r - 1; its inflow is flow_series r
  std::vector<AppendedInflow> appended_inflows;
  // The network volume of the last final form (the inflow and outflow volumes go to the 1D
  // account's report sets).
  double network_volume = 0.0;
  std::vector<std::int32_t> engine;  // the engine a node's storage belongs to

  void allocate(std::int32_t nodes, std::int32_t channels, std::int32_t domains);
  void reset() { *this = HeadSolveData{}; }
};
HeadSolveData& head_solve_data();

// The 2D model's values at a node's links, asked of the 1D/2D link: from the start (and after
// reset()) the link's own queries, which a test may replace with stand-ins.
struct HeadLinkQueries {
  double (*sx_level)(std::int32_t node, std::int32_t domain) = nullptr;
  double (*qx_flow)(std::int32_t node, std::int32_t domain) = nullptr;
  void reset();
};
HeadLinkQueries& head_link_queries();
KIVRAN_SERVICES(head_link_queries, sx_level, qx_flow)

// One head solve (the step's phase): the first form over half a step from node_level into
// node_level_predictor, or the final form over the whole step in place.
void hedtry(JoldaState& s, HeadSolveData& h, const PhaseForm& f, std::int32_t& warnings);

// hedtry over head_solve_data(): the 1D step's head solve.
void head_solve_phase(JoldaState& s, const PhaseForm& f, std::int32_t& warnings);

// An external scheme's value at `hours` from its two stored values (y1, y2 at t1 < t2): the
// newest alone until two exist, none before any (false).
bool external_value(const std::array<double, 4>& v, double hours, bool warn, const char* what, double& value);

}  // namespace kivran::network_hydraulics
