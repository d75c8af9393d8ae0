#pragma once
// The boundary conditions of the 1D network, one set of lists per boundary type, and the
// step that stores one boundary into them. The caller sizes the lists from its counts; the
// reader of the 1D boundary input (bc_1d_reader.h) hands each boundary over.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

// Codes 1 to 10 are the boundary types by position; code 11 is the spline flag.
inline constexpr std::array<std::string_view, 11> kBc1dTypeCodes{"HS", "HT", "HQ", "HX", "QS", "QT",
                                                                "QH", "QX", "RF", "RD", "S "};
enum Bc1dType : int { kBcHS = 1, kBcHT, kBcHQ, kBcHX, kBcQS, kBcQT, kBcQH, kBcQX, kBcRF, kBcRD };

inline constexpr int kRainfallSeries1d = 10;
inline constexpr int kRainfallPoints1d = 200;
inline constexpr int kMaxBcInputDepth = 10;

// A type's tables: per entry a node, parameter 1, a spline flag and a point count, and per
// point the argument, the value and three coefficients. 1-based accessors.
struct Bc1dTable {
  int max_points = 0;
  std::vector<std::int32_t> node;
  std::vector<real> p1;
  std::vector<std::int32_t> spline;  // -1 true, 0 false
  std::vector<std::int32_t> n_points;
  std::vector<real> x, y;
  std::vector<real> coef;  // point fastest, then coefficient, then entry

  void size(int entries, int points);
  int entries() const { return static_cast<int>(node.size()); }
  std::span<real> xs(int k) { return {x.data() + off(k), static_cast<std::size_t>(max_points)}; }
  std::span<real> ys(int k) { return {y.data() + off(k), static_cast<std::size_t>(max_points)}; }
  std::span<real> coefs(int k, int c) {
    return {coef.data() + (core::index0(k) * 3 + core::index0(c)) * static_cast<std::size_t>(max_points),
            static_cast<std::size_t>(max_points)};
  }

 private:
  std::size_t off(int k) const { return core::index0(k) * static_cast<std::size_t>(max_points); }
};

struct Bc1dCounts {
  int hs = 0, ht = 0, hq = 0, qs = 0, qt = 0, qh = 0, qx = 0, hx = 0;
  int max_ht = 0, max_hq = 0, max_qt = 0, max_qh = 0;
  int total() const { return hs + ht + hq + qs + qt + qh + qx + hx; }
};

struct Bc1dTables {
  std::vector<std::int32_t> hs_node;
  std::vector<real> hs_p1;
  std::vector<std::array<real, 6>> hs_coef;
  Bc1dTable ht, hq, qt, qh;
  std::vector<std::int32_t> qs_node;
  std::vector<real> qs_p1, qs_p2;
  std::vector<std::int32_t> qx_node, hx_node;
  std::vector<std::int32_t> node_kind;  // 0 none, 1 water level, 2 flow
  std::vector<std::int32_t> node_bc_slots;  // 10 per node: the boundaries acting on it, by family number
  int slots_per_node = 0;
  std::vector<std::int32_t> qt_slots;        // node fastest within its L slots
  std::vector<std::string> qt_slot_flags;    // 4 characters
  std::vector<std::string> qt_names;         // 100 characters
  Bc1dCounts used;

  // Sizes every list (entries above the used counters keep what they hold).
  void allocate(const Bc1dCounts& counts, int n_nodes, int slots, int n_qt_names);
  Bc1dCounts allocated() const;
  std::int32_t& slot(int node, int s) {
    return qt_slots[core::index0(node) * static_cast<std::size_t>(slots_per_node) + core::index0(s)];
  }
  std::string& slot_flags(int node, int s) {
    return qt_slot_flags[core::index0(node) * static_cast<std::size_t>(slots_per_node) + core::index0(s)];
  }
  // What a reading starts with: counters 0, slots free, names blank.
  void start_reading();
};

// The run's 1D boundaries: what the 1D set-up reads, checks and lists, and the 1D step uses.
Bc1dTables& network_bc_tables();

struct RainfallSeries1d {
  int count = 0;  // 0: not defined
  std::array<real, kRainfallPoints1d> time{}, value{}, loss{};
};
std::array<RainfallSeries1d, kRainfallSeries1d>& rainfall_series_1d();

// The boundary being stored.
struct CurrentBc1d {
  std::string node_id;  // 36
  int node_index = 0;
  std::string code;     // 2, upper case
  std::array<char, 6> flags{' ', ' ', ' ', ' ', ' ', ' '};
  std::string name;     // 100
  int point_count = 0;
  std::array<real, 6> param{};
  bool has(char f) const;
};

// The boundary input as the store reads it for RF blocks and RD files: a stack of open
// files held as lines, each with its read position.
struct Bc1dInputFile {
  std::string path;
  std::vector<std::string> lines;
  std::size_t next = 0;
};
struct Bc1dInput {
  std::vector<Bc1dInputFile> files;  // depth = size
  int line_counter = 0;
  int depth() const { return static_cast<int>(files.size()); }
  bool next_line(std::string& line);  // the top file's next line; false at its end
  void step_back();
  // Reads a file whole (through the unit table, which reports opening failures).
  static Bc1dInputFile load(const std::string& path);
};

// The run's side of one store: where messages go, the counters the reader keeps and the
// settings that change what is stored.
struct Bc1dStoreContext {
  Bc1dTables* tables = nullptr;
  Bc1dInput* input = nullptr;
  std::span<const double> node_x, node_y;  // message locations
  int log_unit = 0;
  int unread = 0;
  bool error_flag = false;
  bool auto_iwl = false;
  double start_hours = 0;  // t0
  bool auto_connection_sizing = false;
};

// The type number of a code (1 to 10), 0 when none.
int bc_1d_type_of(std::string_view code);
// Marks the single node of a boundary: H codes water level, Q codes flow (ERROR 1009 when
// the node already has the other kind).
void mark_bc_node(Bc1dStoreContext& ctx, const CurrentBc1d& bc);
// Recognises and stores one boundary at one node position of its region (1 for a point
// or a region's primary node). `col1` and `col2` are the lookup's first two columns.
void store_bc_1d(Bc1dStoreContext& ctx, CurrentBc1d& bc, int position, int region_count,
                 const std::string& region_flags, std::span<const real> col1, std::span<const real> col2);

}  // namespace kivran::boundary_database
