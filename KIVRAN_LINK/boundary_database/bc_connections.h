#pragma once
// The connection services of the boundary readers: CN and SC connection objects looked up
// at the vertices of the object being read, the 1D node(s) and weights each vertex of an HX
// line takes, 1D node references, the parameter fields of fixed-field boundary records, the
// lowering of SX faces and corners to the node bed, and the registration of SA and rainfall
// region cells. Each boundary reader owns one BcReaderContext.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

inline constexpr int kMaxConnectionsClassic = 10000;
inline constexpr int kMaxVertexLinksClassic = 100000;
inline constexpr int kMaxVertexLinksQuadtree = 500000;

struct BcConnection {
  double x = 0.0, y = 0.0;  // the snapping end
  int kind = 0;             // 0 CN, 1 SC
  int node = 0;             // 1D node reached (0 for SC)
  real f = real(1);         // weighting factor
  bool used = false;
};

struct VertexLink {
  int node1 = 0, node2 = 0;
  real w1 = real(0), w2 = real(0);
};

// One boundary reader's state that the services work on. Vectors are 0-based; the services
// take and give 1-based vertex and connection numbers.
struct BcReaderContext {
  std::vector<BcConnection> connections;
  std::vector<double> px, py;  // the current object's vertices
  std::string name;            // its Name attribute
  std::vector<VertexLink> links;
  // 1D network nodes (36-character IDs) and the outside scheme's nodes (12 characters).
  std::vector<std::string> net_ids, ext_ids;
  std::vector<double> net_x, net_y, ext_x, ext_y;
  double snap_tolerance = 0.0;
  bool error = false;
  bool object_located = false;  // the current record has a vertex to place messages at
  int vertex_capacity = kMaxVertexLinksClassic;
  std::string reader_tag;  // "" classic, "[ORTIS] " the quadtree reader's ERROR 2065 text

  int nvert() const { return static_cast<int>(px.size()); }
  int nnet() const { return static_cast<int>(net_ids.size()); }
  int nx1d() const { return static_cast<int>(ext_ids.size()); }
  VertexLink& link(int v) { return links.at(core::index0(v)); }
  // Starts a new object: its vertices, name and blank vertex links.
  void set_object(std::vector<double> x, std::vector<double> y, std::string_view object_name);
};

// The 1D node a CN line reaches: its first vertex, then its last, against the network's
// nodes, then the same against the outside units (within the snap tolerance, each axis by
// itself). Nodes are numbered from 1, units after the network's nodes; `far` is the vertex at
// the line's other end, where the connection meets the 2D object. 0 when none is there.
struct SnapPoints {
  std::span<const double> x, y;
};
int connection_line_node(std::span<const double> x, std::span<const double> y, const SnapPoints& nodes,
                         const SnapPoints& units, double tolerance, std::size_t& far);
// A CN (or EC) line onto the node one of its ends reaches (connection_line_node): the
// connection sits at the line's other end and weighs by the line's factor (1 below 1e-5).
// ERROR 2024 at the line's first vertex, and false, when neither end reaches a node.
bool cn_line_connection(std::span<const double> x, std::span<const double> y, const SnapPoints& nodes,
                        const SnapPoints& units, double tolerance, const std::string& name, double f,
                        BcConnection& c);
// Room for one more connection object in a layer command holding `held` of at most `most`:
// fatal ERROR 2023 when there is none.
void check_connection_room(std::size_t held, int most);

// The connection objects of a layer command that no HX or SX object took: ERROR 2051, or
// WARNING 2051 when unused connections are not errors, at each one's snapping end, between
// "Checking all connection objects are used..." and "...Finished." on the console and the log.
// True when it raised an error.
bool report_unused_connections(const BcReaderContext& c, bool unused_is_error, int log_unit);

// The 1D node an SX object links to: the one node snapped to its vertices (`snapped` nodes
// met there, `node` the one met), else the node at the end of a CN line snapped to it
// (`cn_node`, 0 for none). ERROR 2026 when both are met and differ (the snapped node is
// kept), ERROR 2027 for more than one snapped node, ERROR 2028 for neither; each is written
// at (x, y) with the SX object's name, sets `error` and lets reading go on. 0 when no node.
int sx_object_node(int snapped, int node, int cn_node, const std::string& name, double x, double y, bool& error);

// First connection of `kind` within the snap tolerance of vertex v (strict, each axis by
// itself); marks it used. False and k = -1 when there is none.
bool find_connection_at_point(BcReaderContext& c, int v, int kind, int& k);
bool find_connection_at_point2(BcReaderContext& c, int v, int kind, int& k);
void set_vertex_connections(BcReaderContext& c, int v, int k1, int k2);
void swap_bc_entries(BcReaderContext& c, int v);

// The ID of 1D node n as 36 blank-padded characters, "Unidentified" when there is none.
std::string node_id_of(int n, const std::vector<std::string>& net_ids, const std::vector<std::string>& ext_ids);
// A per-node real (0 for no node).
double element_ref_of(int n, const std::vector<double>& net, const std::vector<double>& ext, int nx1d, int nnet);

// The HX line: node pairs and weights of every vertex of the current object.
void hx_line_connections(BcReaderContext& c, bool& ok);
struct StretchWeights {
  int a = 0, b = 0;
  real wa_p = real(0), wa_q = real(0), wb_p = real(0), wb_q = real(0);
};
// Which two nodes the stretch from vertex p to q is interpolated between; false after
// ERROR 2064 or 2065 (outputs left as they were).
bool connection_weights(BcReaderContext& c, int p, int q, StretchWeights& w);

// A 10-character parameter field of a fixed-field boundary record: the default when blank;
// ERROR 2058 and the end of the run when it is not a number.
void read_bc_parameter(const BcReaderContext& c, std::string_view field, real& value, real default_value,
                       bool& given);

// How an SX cell meets its node's bed, on either mesh: a cell whose top (ZC plus the wet/dry
// depth) is at or below the bed reaches it; one above it that may be lowered (flag Z) by less
// than `limit` is lowered to the bed less the wet/dry depth, `by` the height it comes down;
// else it stays above the bed.
enum class SxReach { kReached, kLowered, kAbove };
struct SxCellReach {
  SxReach reach = SxReach::kAbove;
  double by = 0;  // ZC + wet/dry depth - bed
};
inline SxCellReach sx_cell_reach(double zc, double wet_dry, double bed, bool may_lower, double limit) {
  if (bed >= zc + wet_dry) return {SxReach::kReached, 0};
  const double by = zc + wet_dry - bed;
  return {may_lower && by < limit ? SxReach::kLowered : SxReach::kAbove, by};
}

// The stored Zpt grids of the working domain (padded indices, first index fastest) and what
// the lowering needs of the run.
struct SxZptGrids {
  int nrow = 0, ncol = 0;
  real* zu = nullptr;
  real* zv = nullptr;
  real* zh = nullptr;
  real& at(real* g, int i, int j) const {
    return g[core::index0(i) + core::index0(j) * static_cast<std::size_t>(nrow)];
  }
};
struct SxLoweringSettings {
  real cell_wet_dry = real(0);       // for ZH
  real side_wet_dry = real(0);       // for ZU and ZV
  real report_threshold = real(0.3);  // 1.0 in US customary units
  std::string unit_label = "m   ";
  bool sgs = false;
  // The sub-grid update of a lowered face: kind 4 ZV, 3 ZU.
  void (*sgs_update)(int domain, int sgs_arg, int kind, int i, int j, real value, real amount) = nullptr;
};
// Lowers the faces and corners shared by the SX cells (domain numbering) to bed - D; true
// when any was lowered.
bool lower_sx_zpts(int domain, int sgs_arg, const std::vector<int>& ci, const std::vector<int>& cj, real bed,
                   const SxZptGrids& g, const SxLoweringSettings& s);

// ---- SA and rainfall regions -------------------------------------------------------------

struct SaTriggerRecord {
  std::string name;  // 100 characters
  int type_code = 0;  // 30 flow, 10 level
  std::string location;
  real value = real(0);
};

struct RegionTables {
  int nslot = 0;  // entries the table can hold
  int ncap = 0;   // cells per entry, the last slot being the kind marker
  int nreg = 0;
  std::vector<std::string> names;
  std::vector<std::array<real, 4>> values;
  std::vector<int> cell_count;
  std::vector<std::vector<int>> cell_i, cell_j;  // [entry][ncap]
  std::vector<int> gauge_slot;
  std::vector<SaTriggerRecord> triggers;
  // Gauge factors over the stored grid and the gauge slots.
  int nrow = 0, ncol = 0, n_gauge_slots = 0;
  std::vector<real> gauge_factor;
  int gauge_slots_used = 0;
  bool one_gauge_per_cell = true;

  void size(int slots, int cells, int rows, int cols, int gauge_slots);
  real& factor(int i, int j, int s);
};

// One source-area or rainfall object as both meshes read it (bc_region_object.h builds it):
// what its layer command chose, and the object's own name, values and trigger.
struct RegionObject {
  std::string name;  // 32 characters
  std::array<real, 4> values{};  // an RF layer's: area, factor (the last two cleared)
  bool compare_values = false;  // SA RF: the four values are part of the key
  bool gauge = false;           // RF
  bool all = false, sa_pit = false;
  bool trigger = false, po = false;
  std::string trigger_type, trigger_location;
  real trigger_value = real(0);
  bool stream_only = false, stream_default = false;  // the cells follow the streams only, or by default
};

// Registers cell (i, j) (domain numbering) for the object's region. A full entry table or a
// full cell list is ERROR 2055 (error flag set, the cell not registered).
void assign_gauge_to_cells(int i, int j, const RegionObject& o, RegionTables& t, bool& error);

}  // namespace kivran::boundary_database
