#pragma once
// The exchange between a classic 2D domain and the 1D network at the domain's 1D/2D links,
// one routine for both sides.
//
// The 1D side asks for one node at a time: the flow its HX cells pass it (A), the level its
// SX cells give it (B), its flow shared out to its SX cells (C), its level stored for the HX
// cells that take it (D). The 2D side works over the domain's whole lists: before a sweep's
// solves each HX cell takes its level from its nodes and the SX flows join the cells' link
// sources (E); after them each HX cell's net inflow and each SX cell's level and weights are
// left for the next 1D step (F).
//
// Node references of the lists follow one numbering in which the nodes of an external 1D
// scheme come after the network's own; HX nodes above the network's count are 2D-2D link
// nodes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::time_step {

inline constexpr real kNoLinkLevel = real(-99999);
// The level mode B gives a node whose SX links include one with an invalid node.
inline constexpr real kInvalidLinkNode = real(-100001);

// A 2D cell whose level comes from the 1D side, between its nodes A and B, and whose net
// 2D inflow goes to a node.
struct HxLink {
  std::int32_t kind = 1;  // 2: a link between two 2D domains through a node
  std::int32_t node_a = 0;
  std::int32_t receiving = 0;  // takes the cell's flow when flows are not shared
  std::int32_t node_b = 0;
  int i = 0, j = 0;
  real level_a = 0, level_b = 0;  // stored by mode D
  real weight_b = 0;              // the cell's level is (1 - w) level A + w level B
  real value = 0;                 // mode E: the squared speed; mode F: the net inflow
  // 0: no velocity head; 3: a dry-node test link; 1 starts a group that shares its mean
  // squared speed.
  std::int32_t type = 0;
  std::int32_t group = 0;
  bool above_a = false, above_b = false;  // the node's level was above the threshold of mode D
  real threshold = 0;                     // dry-node test link: the level both nodes must pass
  bool prefer_b = false;                  // ... else both take node B's level (A's when clear)
  // The net inflow's volume (m3) over the solves since the network's last full step, and
  // their time (s): a full step that spans several solves takes their mean, the water the
  // 2D cells handed over. Kept only where the caller gives its solves' length.
  double step_volume = 0, step_span = 0;
};

// The net inflow an HX cell hands its node: the mean over the solves since the network's
// last full step where they were kept, else the last solve's.
inline double hx_inflow(const HxLink& l) { return l.step_span > 0 ? l.step_volume / l.step_span : l.value; }

// A 2D cell that takes flow from a node as a source and gives the node its level.
struct SxLink {
  std::int32_t node = 0;  // negative: a special link (the drainage host's own cells)
  int i = 0, j = 0;
  // w[0] the share of a network node's flow, w[1] of an external node's; w[2], w[3] the
  // through-flow entering along j and along i; w[4]..w[7] the flows of the -j, +j, -i and
  // +i faces (positive towards +j or +i).
  std::array<real, 9> w{};
  real level = kNoLinkLevel;  // the 2D level for the 1D side
  real bed = 0;               // the cell's bed level
  real flow_weight = 0, head_weight = 0;
  bool active = true;
  bool add_velocity_head = false;
};

// An entry of the per-step boundary update's transfers; second == -1 sends `flow` to the
// 1D node `first`.
struct TransferEntry {
  std::int32_t first = 0, second = 0;
  real flow = 0;
};

// The link lists of one domain, and its dry-node test state: the marks of a node's SX cells
// over the padded grid and the flows across the edge of that group of cells.
struct DomainLinks {
  std::vector<HxLink> hx;
  std::vector<SxLink> sx;
  std::vector<TransferEntry> transfers;
  int nx = 0, ny = 0;
  std::vector<std::int32_t> marks;
  std::array<real, 3> dry_sums{};  // through inflow, inflow, outflow
};

// How an external scheme's nodes map onto its own numbering: reference - offset indexes
// the table (from 1).
struct ExternalNodeMap {
  std::int32_t offset = 0;
  std::vector<std::int32_t> table;
};

// The node a 1D-side call concerns.
struct LinkNodeCall {
  bool external = false;  // a node of the external scheme
  std::int32_t node = 0;
  std::string_view id;  // the node's ID field, as the 1D side holds it
};

// The current domain's fields, F(i, j) with the first index fastest on the padded grid (nx
// along i). h is the level being computed; h_other the other time level.
struct LinkFields {
  int nx = 0, ny = 0;
  std::span<real> h;
  std::span<const real> h_other, u, v;
  std::span<const real> dc, du, dv;  // bed depths below datum
  std::span<const real> wfu, wfv, dmu, dmv;
  std::span<const real> upu, upv;
  std::span<const std::int8_t> cact;  // a byte each
  std::span<const std::int32_t> cwet;
  std::span<const std::int8_t> uwet, vwet;  // a byte each
  std::span<real> qlnk;  // two planes: the first and the second link inflow of each cell
  // The flows (m3/s, towards the higher index) that the 2D solve just took through the U and
  // V faces; when given, an HX cell's exchange is what its neighbours' solve took from it.
  std::span<const real> qfu, qfv;
  // The length (s) of the solve just taken, when the HX inflows are to be kept over the
  // network's step; 0 when they are not.
  double solve_seconds = 0;
};

enum class JoldaHead { kAverage, kVariable, kOff };

struct LinkSettings {
  bool distribute_hx = false;
  bool distribute_2d2d = false;
  std::int32_t network_nodes = 0;  // the 1D network's own node count
  std::int32_t approach_2d2d = 4;  // 4: relaxed levels at 2D-2D links
  real relaxation = 1;             // alpha
  real head_factor_2d2d = 0;       // f
  bool one_sided_2d2d = false;
  JoldaHead head = JoldaHead::kAverage;
  bool flow_cutoff = false, head_cutoff = false;
  real flow_cutoff_depth = 0, head_cutoff_depth = 0;
  bool free_overfall = false;
  real kappa = real(0.8);
  bool constrictions = false;
  real wet_dry_depth = real(0.002);  // W of the domain
  real dx = 1, dy = 1;               // spacing along j and along i
  real g = real(9.81);
  bool drainage_host = false;  // the engine runs under the drainage host
  bool classic = true;         // the classic scheme
  bool check_files = false;    // "WRITE X1D CHECK FILE"
  double time = 0;             // hours, for the check tables
  int log_unit = 0;
};

// The settings of the run for domain `domain` (the cut-off depths of "AUTO" follow its wet/
// dry depth); its spacing from the working domain.
LinkSettings link_settings_from_run(int domain);

// One of the four check tables of the exchange with an external scheme: a header of the
// nodes in the order of the calls, then per time one value per node.
struct LinkCheckTable {
  int unit = 0;  // 0: not written
  bool has_first = false;
  std::int32_t first_node = 0;
  bool first_external = false;
  bool header_pending = false;
};
enum LinkCheckTableId { kQToX1d = 0, kHFromX1d2d = 1, kQFromX1d = 2, kHToX1d2d = 3 };
// Their names after the run's output base, in LinkCheckTableId order.
std::array<std::string, 4> link_check_table_names(const std::string& base);

// What the 1D network gives the exchange, installed at start-up by the network.
struct LinkNetworkServices {
  std::int32_t (*node_count)() = nullptr;  // the network's own nodes; none without a network
};
LinkNetworkServices& link_network_services();
KIVRAN_SERVICES(link_network_services, node_count)

struct LinkRunState {
  std::vector<DomainLinks> domains;  // [domain - 1]
  ExternalNodeMap external;
  std::array<LinkCheckTable, 4> check;
  bool drainage_host = false;
  void reset() { *this = LinkRunState{}; }
};
LinkRunState& link_run();
DomainLinks& domain_links(int domain);
// After the network's full step: the HX inflows kept over it start again.
void restart_hx_inflow_means();

// The entries of one node in one domain as the link index lists them: per HX node column
// (node A, node B, the receiving node) the HX rows, and the SX positions; from 1, ascending.
struct LinkRows {
  std::array<std::span<const std::int32_t>, 3> hx;
  std::span<const std::int32_t> sx;
};

// The exchange. flag1 set: a 1D-side call for `call`'s node, with (flag2, flag3) picking
// A (true, true), B (true, false), C (false, true) or D (false, false); in_value and
// in_out are the call's two node values. flag1 clear: the 2D side over `links`, E with
// flag2 set, else F; `f` is then the current domain's fields. found tells whether the node
// has a link (modes A to C). With `rows`, a 1D-side call visits only the entries they name
// (the node's own, from the link index) instead of scanning the lists; the result is the same.
void sum_2d_link_flows(bool flag1, bool flag2, bool flag3, const LinkNodeCall& call, double& in_value,
                       double& in_out, DomainLinks& links, const ExternalNodeMap& map, const LinkFields& f,
                       bool& found, const LinkSettings& s, const LinkRows* rows = nullptr);

// The flows across the edge of a node's group of SX cells, from one cell's through-flows
// (w[2], w[3]) and face flows (w[4]..w[7]): only sides towards an unmarked neighbour count.
template <class Marked>
void add_dry_node_sums(const std::array<real, 9>& w, int i, int j, Marked&& marked,
                       std::array<real, 3>& sums) {
  auto open = [&](int a, int b) { return !marked(a, b); };
  if (w[2] > real(1.0e-6) && open(i, j - 1)) sums[0] += w[2];
  if (w[2] < real(-1.0e-6) && open(i, j + 1)) sums[0] -= w[2];
  if (w[3] > real(1.0e-6) && open(i - 1, j)) sums[0] += w[3];
  if (w[3] < real(-1.0e-6) && open(i + 1, j)) sums[0] -= w[3];
  // On the low side a positive flow comes in; on the high side it goes out.
  auto low = [&](real q, int a, int b) {
    if (open(a, b)) (q >= 0 ? sums[1] : sums[2]) += q >= 0 ? q : -q;
  };
  auto high = [&](real q, int a, int b) {
    if (open(a, b)) (q > 0 ? sums[2] : sums[1]) += q > 0 ? q : -q;
  };
  low(w[4], i, j - 1);
  high(w[5], i, j + 1);
  low(w[6], i - 1, j);
  high(w[7], i + 1, j);
}

}  // namespace kivran::time_step
