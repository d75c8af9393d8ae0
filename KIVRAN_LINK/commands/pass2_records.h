#pragma once
// What the plot-output reading of the control file leaves for the rest of the run: the
// plot-output locations of each 2D domain, its flow-line records with their elements, its
// long-profile entries, the gauge-level display and the per-cell arrays that flow
// constrictions, initial water levels and auto-terminate flags fill. One table type serves
// the sizing scan and the storing pass: in counting mode only the counters move, in storing
// mode every append is checked against the space the sizing scan reserved.

#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::commands {

using kivran::real;

inline constexpr int kPoNameLength = 32;
inline constexpr int kPoLabelLength = 30;
inline constexpr int kFlowLineOnSegment = 99999;  // j1 of a flow-line entry

// One plot-output location (cells padded with two ghost cells).
struct PoEntry {
  int type = 0;
  int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // local grid-frame coordinates
  std::string name;                       // label, at most 30 characters
};

// Element kinds of a flow line.
enum FlowlineKind : int {
  kElementUFace = 1,
  kElementVFace = 2,
  kElementUCompanion = 5,
  kElementVCompanion = 6,
  kElementCell = 11,
  kElementRepeatedCell = -1,
};

struct FlowlineElement {
  int i = 0, j = 0;
  int kind = 0;
  int entry = 0;         // plot-output entry fetched for this element, 0 for none
  int constriction = 0;  // set by the plot-output computation
  real u_flow = 0, v_flow = 0, u_area = 0, v_area = 0;
  double vertex_x = 0, vertex_y = 0;  // face-path vertex k lives in element k
};

struct FlowlineRecord {
  int n_elements = 0;
  int n_path_vertices = 0;
  int n_object_vertices = 0;
  std::vector<double> object_x, object_y;  // the object's vertices (world)
  std::vector<FlowlineElement> elements;   // storing mode: sized to the reserved space
  // The face path continues from the last vertex stored, segment after segment.
  double last_x = 0, last_y = 0;  // world
  double last_u = 0, last_v = 0;  // the same in cell units of the grid frame
};

struct LongProfileEntry {
  int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  int kind = 0;  // 1 water level, 2 velocity
  std::string name;
};

// What the sizing scan counts and the storing pass compares with.
struct PlotOutputCounts {
  int series = 0;           // plot-output time series (type list)
  int entries = 0;          // plot-output locations, series and the face and cell fetches
  int flow_lines = 0;
  int longest_flow_line = 0;  // cell sides plus cell centres
  int profile_segments = 0;
  int longest_segment = 1;
  int gauges = 0;
  int gauge_elevations = 0;
  int structure_flows = 0;
  int rl_points = 0;
  int rl_lines = 0;
  bool operator==(const PlotOutputCounts&) const = default;
};

// The plot-output tables of one 2D domain.
struct PlotOutputTables {
  bool counting = false;
  PlotOutputCounts space;  // storing mode: what may be written
  PlotOutputCounts made;   // what has been counted or written
  std::vector<PoEntry> entries;
  std::vector<int> type_list;
  std::vector<FlowlineRecord> flow_lines;
  std::vector<LongProfileEntry> profiles;
  std::vector<std::string> gauge_names;
  std::vector<real> gauge_elevations;
  int structure_counter = 0;  // shared with the 1D set-up

  // Starts a counting scan (nothing stored) or a storing pass within `reserved`.
  void start_counting();
  void start_storing(const PlotOutputCounts& reserved);

  // Appends a location; returns its number (1-based).
  int add_entry(const PoEntry& e, bool series);
  PoEntry& entry(int n) { return entries.at(core::index0(n)); }
  // Opens a flow-line record; returns its number.
  int add_flow_line(int n_object_vertices, const double* x, const double* y);
  FlowlineRecord& flow_line(int n) { return flow_lines.at(core::index0(n)); }
  void add_profile(const LongProfileEntry& e);
  void add_gauge(const std::string& label);
  // Notes a finished flow line's element count.
  void end_flow_line(int n_elements);
};

// Ends the run: the plot-output space reserved by the sizing scan is exhausted.
[[noreturn]] void plot_output_space_exceeded(const char* what, int reserved);

// Padded per-cell and per-face arrays of the working domain (nx by ny, i fastest).
struct DomainCellArrays {
  int nx = 0, ny = 0;
  std::vector<real> iwl;                    // initial water level
  real initial_water_level = 0;             // the domain's, from SET IWL
  std::vector<std::int32_t> auto_terminate;
  // flow constrictions
  std::vector<std::int32_t> cell_code;
  std::vector<real> u_contraction, v_contraction;
  std::vector<real> u_constriction, v_constriction;
  std::vector<real> bc_inverse_n;             // box culvert 1/n at the cell
  std::vector<real> u_inverse_n2, v_inverse_n2;
  std::vector<real> floating_deck_level;
  std::vector<real> zc, zh, zu, zv;           // bed depth below datum (centre, corner, faces)
  std::vector<real> u_obvert, v_obvert;
  std::vector<real> u_form_loss, v_form_loss;
  bool floating_deck = false;

  // The levels and auto-terminate flags of the padded grid; the flow-constriction arrays wait
  // for the domain's first flow constriction, as most domains have none.
  void resize(int nx_padded, int ny_padded);
  void allocate_constriction_arrays();
  bool constriction_arrays() const { return !cell_code.empty(); }
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx);
  }
};

// The plot-object layers and list of the run's output, opened by the output set-up; pass 2
// draws each plot-output object into them when they are open.
struct PlotObjectLayers {
  int point_layer = 0, line_layer = 0;  // layer ids ("_PLOT_P", "_PLOT_L"); 0 when not open
  int list_unit = 0;                    // "_PLOT.csv"; 0 when not open
  void reset() { *this = PlotObjectLayers{}; }
};
PlotObjectLayers& plot_object_layers();

// The display of a gauge-level output cell.
struct GaugeDisplay {
  bool on = false;
  int i = 0, j = 0;  // padded
  int domain = 0;
  int gauge_list_domain = 0;
  bool gauge_list_present = false;
  int last_elevation_width = 0;  // width of the last elevation written with two decimals
  void reset() { *this = GaugeDisplay{}; }
};
GaugeDisplay& gauge_display();

}  // namespace kivran::commands
