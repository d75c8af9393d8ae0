#pragma once
// The 1D network as the set-up builds it: the node and channel tables, their counts and
// capacities, the switches and settings that the 1D readers share, the boundary sizes of
// stage 1, the reporting-location tables and the operating-control definitions. Everything
// the later 1D folders fill or read lives here, below them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"
#include "network_reader/operating_controls.h"
#include "structure_hydraulics/ta_tables.h"

namespace kivran::network_reader {

inline constexpr double kUnset = -99999.0;
inline constexpr double kUnsetLow = -100000.0;
inline constexpr double kSxWidthNotGiven = -0.001;
inline constexpr double kSnapTolerance = 0.001;
inline constexpr double kSnapToleranceFeet = 0.003280833333;
inline constexpr int kIdLength = 36;
inline constexpr int kRlIdLength = 32;

// A level-ordered property table with its fit: per row the level and the values, and per
// row interval three coefficients of each property (slope and two higher terms).
struct LevelTable1d {
  std::string flags = "ORIG";  // "ORIG": nothing supplied; else the letters of what was
  std::vector<real> level;
  std::vector<std::vector<real>> columns;  // the properties, each one value per row
  std::vector<std::vector<real>> fits;     // per fitted column: slope, c1, c2 of each row
  bool spline = false;
  std::int32_t done = 0;  // -1 once finished or generated
  std::int32_t rows() const { return static_cast<std::int32_t>(level.size()); }
};

// The columns of a channel's section table, and of its fits (three per column from 3 c).
enum SectionTableColumn : std::size_t {
  kSectionFlowWidth = 0,
  kSectionArea = 1,
  kSectionPerimeter = 2,
  kSectionN = 3,
  kSectionStorageWidth = 4,
};

// The manhole record of a node: two integers, eight reals, in this order.
struct ManholeRecord {
  std::array<std::int32_t, 2> ints{0, 0};
  std::array<double, 8> reals{};
};

struct Node1d {
  std::string id;
  double x = kUnset, y = kUnset;
  double head = kUnset;  // the initial (and restart) water level
  std::vector<std::int32_t> channels;  // connected channels; -1 for an empty entry
  std::int32_t channel_count = 0;
  std::string connection_code = "----";  // its 1D/2D connection; "----" none
  std::array<real, 3> sx{real(kSxWidthNotGiven), real(0), real(kUnset)};
  real pit_loss_coefficient = real(kUnset);
  ManholeRecord manhole;
  std::string source = "ORIG";
  std::int32_t order = 0;
  // Further node fields that the check layers, listings and result files read.
  real bed_level = real(kUnset);
  real ana = real(kUnset);  // additional node storage area; negative: a factor on its NA table
  real conn_width = real(kUnset);
  std::int32_t x1d_link_type = 0;  // 1 level link, 2 flow link, other values none
  std::int32_t bc_code = 0;        // 4: its level is an external 1D scheme's
  std::int32_t layer = 0;          // GIS layer the node was read from
  // Its type code: 0 none; 1 a pit's inlet, 2 one whose node below the pit search found;
  // 11/12 the ends of a pit into a virtual pipe, 21/22 those of a pit with a pit record.
  std::int32_t pit_type = 0;
  // Pits, virtual pipes and storage of the set-up phases.
  std::int32_t vpo_number = 0;           // its VPO connection, 0 for none
  std::int32_t na_table = 0;             // its nodal-area table, 0 for none
  std::vector<real> na_level, na_area;   // that table as read
  LevelTable1d storage;                  // level, plan area
  double top_level = kUnset;  // bed_level is above
  std::int32_t outlet_node = 0;  // the end of its single downstream path; -1 none found
  // What the network layer reader keeps of a node: the channel that named it (0 none, a
  // node of its own; it is renamed only towards a lower channel ID), the pit-inlet mark (1 a
  // pit's inlet, 2 one whose node below was found by the pit search), the orientation of the
  // object that created it, and a pit inlet's invert, width and connection number.
  std::int32_t named_by = 0;
  std::int32_t pit_inlet_mark = 0;
  real orientation = real(0);
  real pit_invert = real(kUnset), pit_width = real(0);
  std::int32_t conn_no = 0;
  // What the completion of the 1D set-up reads and fills: the node below a pit entry that
  // takes the entry's levels lowered (marker 1), and the second top level (the first is
  // top_level).
  std::int32_t pit_node_marker = 0;
  double top_level_2 = kUnset;
};

struct Channel1d {
  std::string id;
  std::int32_t us_node = 0, ds_node = 0;
  double x = kUnset, y = kUnset;  // the reference point
  std::string type, flags;
  std::int32_t kind = 0;
  bool pit_channel = false;
  std::int32_t pit_record = 0;
  real manning_n = real(kUnset);
  real roughness_height = real(kUnset);
  double flow = kUnset;  // the initial (and restart) flow
  real count_factor = real(kUnset);
  real outlet_loss = real(kUnset);
  std::vector<double> vertex_x, vertex_y;
  std::string source = "ORIG";
  std::int32_t order = 0;
  std::int32_t oc_number = 0;  // the operating control of its structure, 0 for none
  // Further channel fields that the check layers, listings and result files read. The
  // decoded type is `kind` (an index into channel_type_letters), the operating control
  // `oc_number`.
  real length = real(kUnset), slope = real(kUnset);
  real form_loss = real(kUnset);  // the stored form-loss term the hydraulics use
  real open_fraction = real(-1);  // negative: not given
  std::vector<real> hw_level, hw_width, hw_flow_width, hw_area, hw_perimeter, hw_n;
  std::int32_t hw_rows = 0;
  bool variable_geometry = false;
  bool adjust_flag = false;
  real n_units = real(kUnset), width_multiplier = real(kUnset), pit_area = real(kUnset);
  bool ucs_flag = false;
  // Whether it takes part in the losses of a manhole at its upstream and downstream node.
  std::array<bool, 3> mh_link{false, false, false};
  std::int32_t vp_index = 0;
  std::int32_t layer = 0;
  std::int32_t curve_index = 0;  // pump or pit inlet curve; below 1 none
  double mid_x = kUnset, mid_y = kUnset;  // the reference point of its symbols, in world coordinates
  real angle = real(0);  // degrees, counter-clockwise from east
  real culvert_full_area = real(0);
  // A culvert value of the 1D time step that the set-up clears for C, I and R channels once
  // their special-channel data are finished.
  real culvert_aux_value = real(0);
  bool excluded_from_dh = false;
  // Structure data of the reading pass. A structure's section table is hw_level with
  // hw_flow_width, hw_width (storage) and hw_area (a flow area, or blank code: unused).
  std::string hw_code;            // 4 characters: blank, or "A" when hw_area holds areas
  std::int32_t culvert_row = 0;   // its culvert parameter row, 0 for none
  std::int32_t weir_row = 0;      // its weir parameter row, 0 for none
  std::int32_t matrix_number = 0;         // its flow matrix (M, QO), 0 for none
  std::int32_t variable_weir_number = 0;  // its variable-weir table, 0 for none
  real crest = real(kUnset);              // the higher invert of a matrix channel or variable weir
  real structure_width = real(0);  // the width (or outlet diameter) of a pump or Q channel
  // A BB bridge's coefficients after their defaults: the deck's discharge coefficient
  // (Height_Cont), Width_Cont, the entrance and the exit loss coefficients.
  std::array<real, 4> bridge_coefficients{};
  // The decoded type letters and flags (`kind` is the type code, `adjust_flag` whether its
  // losses are adjusted, `oc_number` its operating control).
  std::string type_label;        // 2 characters: the label that set a positive code, "N " for N
  bool is_gradient = false;      // a G channel
  std::int32_t sloping_mode = 0;  // 1 an S channel, 3 an S channel with the F flag
  bool flag_u = false, flag_v = false;
  std::int32_t flag_d = 0;
  std::array<bool, 3> structure_switches{false, false, false};  // third: a culvert, not a pit
  // Pits, widths and checks of the set-up phases.
  std::vector<real> widths;           // the widths of its section, one per row
  real bed_flow_area = real(kUnset);  // the lowest flow area of its finished section table
  // Its section table: flow width, area, perimeter, n, storage width (then a copy as supplied),
  // the columns numbered by SectionTableColumn.
  LevelTable1d section;
  std::int32_t barrels = 1;
  bool parametric = false;  // a W channel whose section is given by its parameters
  // What the network layer reader stores beside the fields above: the ID as compared for
  // duplicates (quotes and tabs gone, upper case), the ends moved by a connector, the
  // inverts as read (or from the end levels and nodes), a pit without an ID of its own.
  std::string normalised_id;
  bool us_end_moved = false, ds_end_moved = false;
  real us_invert = real(kUnset), ds_invert = real(kUnset);
  bool pit_without_id = false;
  // A section moved to the channel's bed keeps the first level it had; the two values its
  // tables carry, at the upstream and the downstream end ([value][end]).
  real unshifted_bed_level = real(kUnset);
  std::array<std::array<real, 2>, 2> end_values{{{real(kUnset), real(kUnset)}, {real(kUnset), real(kUnset)}}};
  // A culvert's deflection, in degrees, to each channel listed at its upstream ([0]) and
  // downstream ([1]) node, by list position; 0 for a straight run.
  std::array<std::vector<real>, 2> manhole_angles;
  // The obverts as given (left and right bank, upstream then downstream; unset: from the
  // section's height), the initial velocity, and the neighbours whose beds meet this
  // channel's most closely (0 for none). vp_index is the pit kind (0 for an ordinary pit).
  std::array<real, 4> obverts{real(kUnset), real(kUnset), real(kUnset), real(kUnset)};
  real initial_velocity = real(0);
  std::int32_t primary_us_channel = 0, primary_ds_channel = 0;
};

// A pit of a virtual pipe network (an inlet Q(VPI) or outlet Q(VPO) that the reader numbered
// for an outside solver): a solver library that carries the network moves its water itself.
inline bool virtual_pipe_pit(const Channel1d& ch) {
  return ch.pit_channel && ch.vp_index > 0 && (ch.kind == 25 || ch.kind == 26);
}

// A channel's bed level: the first level of its section table; a channel without one (a Q
// pit) lies at its inverts, and a pit whose inverts are unset has no level yet.
inline double channel_bed(const Channel1d& ch) {
  if (ch.pit_channel && ch.us_invert < real(kUnset + 1.0)) return kUnset;
  if (!ch.section.level.empty()) return static_cast<double>(ch.section.level.front());
  return 0.5 * static_cast<double>(ch.us_invert + ch.ds_invert);
}

// A connector of a network layer, or the two ends of another network line: first and last
// vertex, the level a node point at its start gives (unset: none) and the channel ends that
// it moved while counting.
struct NwkLineEnds {
  std::array<double, 2> x{}, y{};
  double level = kUnset;
  std::int32_t start_snaps = 0;
};

// A curve of the pit inlet and depth-discharge database as the network reader looks it up:
// its name, its width and its first and last rows of depth and flow.
struct PitCurveEntry {
  std::string name;
  real width = 0;
  double first_depth = 0.0, first_flow = 0.0, last_depth = 0.0, last_flow = 0.0;
};

// One virtual pipe pit of a pit layer, in reading order.
struct VirtualPitRecord {
  std::int32_t network = 0;  // virtual pipe network number
  std::int32_t kind = 0;     // 1 inlet (VPI), 2 outlet (VPO)
  real value_6 = 0, value_5 = 0;  // the pit layer's attributes 6 and 5
  real effective_pits = 0;        // (1 - blockage / 100) x number of pits
};

// The type letters of the decoded channel types -4 to 31 ("" for the normal channel).
std::string_view channel_type_letters(std::int32_t type_code);

// The switches of the 1D set-up, set before the network set-up runs.
struct OneDSwitches {
  bool full_network_read = false;
  bool order_ids = false;
  bool linkage_1d2d_on = false;
  bool virtual_pipes_on = false;
  bool defaults_2008_08 = true;
  bool wll_in_use = false;
  bool wll_method_a = false;
  bool auto_iwl = false;
  bool pit_search_distance_given = false;
  bool manholes_on = false;
  bool interpolate_cross_sections = false;
  bool structure_routine_2013 = false;
  bool free_form_1d_input = false;
  std::int32_t defaults_level = 2100;  // 2017 and above: current defaults
  void reset() { *this = OneDSwitches{}; }
};
OneDSwitches& one_d_switches();

// What the 1D readers take from the run and from the 1D commands read in stage 1.
struct OneDSettings {
  std::string main_control_file;  // full name; the .kcf, or the .jcf of a 1D-only model
  int main_unit = 0;              // the main control file, open for reading
  bool one_d_only = false;        // no 2D domain: the 1D control file is the main file
  std::string current_folder;     // relative names of the 1D tree resolve against it
  std::string host_name;          // names the computer's own override file
  int log_unit = 0;               // the 1D log (.jlf)
  std::string base_name;          // the 1D file base name (the scratch channel file's stem)
  double snap_tolerance = kSnapTolerance;
  bool us_units = false;
  bool order_output = true;                  // "ORDER OUTPUT"
  std::int32_t restart_file_version = 2;     // of a 1D restart file read
  bool bc_event_source_used = false;         // "BC EVENT SOURCE" of the main control file
  bool unsupported_object_error = false;     // an ignored GIS object is an error
  std::int32_t manhole_default_type = 0;     // "MANHOLE DEFAULT TYPE" code
  double manhole_k_maximum_bend_drop = 0.0;  // "MANHOLE K MAXIMUM BEND/DROP"
  bool restart_1d_requested = false;
  std::string restart_1d_file;
  // The run's events as the event definitions match them (slots 1-9).
  std::array<std::string, 9> definition_names;
  std::array<bool, 9> definition_in_use{};
  // What the stage-1 counting pass leaves for the later set-up stages.
  std::vector<std::string> network_layer_names;  // file stems of the network layers, at most 100
  double label_size_1d = 0.0, label_length_1d = 0.0;
  bool manholes_read = false;
  bool trim_xz_profile = false;
  std::int32_t network_layer_kind = 1;  // 1 network layer, 2 pit layer
  bool reveal_1d_nodes = false;          // the main control file's REVEAL 1D NODE
  // The layer and table phases of the set-up.
  bool ad_module_active = false;        // an advection-dispersion control file is named
  std::string gis_extension = ".mif";   // of the check layers
  int bc_tables_check_unit = 0;         // the 1D boundary tables' check file (0: none)
  structure_hydraulics::TaSettings ta;  // how the 1d_ta csv tables are read
  // The nodes stage 1 counted, as the sizing pass of the 2D boundary files takes them to
  // count the SX cells of their 2D connections: position, 2D connection code, type code.
  struct StageOneNodeLink {
    double x = 0.0, y = 0.0;
    std::string connection;
    std::int32_t kind = 0;
  };
  std::vector<StageOneNodeLink> stage_one_nodes;
  void reset() { *this = OneDSettings{}; }
};
OneDSettings& one_d_settings();
// How a 1d_ta csv table is read in this run: the run's XF cache setting and name tag and
// the 1D options it depends on, writing to the given log (0: the 1D log).
structure_hydraulics::TaSettings ta_read_settings(int log_unit = 0);

// The network tables and their counts.
struct Network1d {
  std::vector<Node1d> nodes;        // node capacity entries; element 1 at index 0
  std::vector<Channel1d> channels;  // channel capacity entries
  std::int32_t node_capacity = 0, channel_capacity = 0;
  std::int32_t max_channels_per_node = 0;
  std::int32_t read_node_count = 0;    // nodes read from layers
  std::int32_t first_generated_node = 0;
  std::int32_t total_node_count = 0;   // read plus generated
  std::int32_t channel_count = 0;
  std::int32_t table_link_count = 0;
  std::int32_t oc_count = 0;
  std::array<std::int32_t, 3> rl_sizes{};  // reporting-location points, lines, regions (stage 1)
  std::int32_t virtual_pipe_count_sized = 0;
  std::int32_t virtual_pipe_count_read = 0;
  // What the layer readers of the set-up put into the tables, and what stage 1 counted.
  std::int32_t found_nodes = 0, found_channels = 0;
  std::int32_t requested_nodes = 0, requested_channels = 0;
  std::int32_t generated_nodes = 0;  // boundary points on no node, made by stage 1
  bool setup_error = false;
  std::vector<std::string> temporary_ids;  // the phases' ID look-ups
  int scratch_channel_unit = 0;
  std::string xs_database_file, m11_network_file;
  // The layer and table phases of the set-up.
  std::int32_t nwk_layer_kind = 1;  // 1 network layer, 2 pit layer
  std::int32_t nwk_layer_count = 0;
  std::int32_t table_link_layer_count = 0;
  bool trim_xz_profile = false;
  std::int32_t wll_count = 0, wll_layer_wlls = 0;  // running count; read from layers (sizing)
  std::int32_t structure_count = 0;
  std::vector<std::array<std::int32_t, 8>> pit_connections;  // by a pit channel's record number
  std::vector<double> vpo_values;
  std::int32_t vpo_count = 0;
  // The connectors of the network layers and, with the pit search, the ends of the other
  // lines, with their capacities (stage 1's counts in set-up stage 3).
  std::vector<NwkLineEnds> connectors, channel_ends;
  std::int32_t connector_count = 0, channel_end_count = 0;
  std::int32_t connector_capacity = 0, channel_end_capacity = 0;
  // The virtual pipe pits read so far, and whether any pit layer held one.
  std::vector<VirtualPitRecord> virtual_pits;
  bool virtual_pits_present = false;
  // The pit inlet and depth-discharge curves stored before the network layers are read.
  std::vector<PitCurveEntry> pit_curves;
  Node1d& node(std::int32_t n) { return core::at1(nodes, n); }
  Channel1d& channel(std::int32_t c) { return core::at1(channels, c); }
  // Tables of the given capacities, every entry in its unset state.
  void allocate(std::int32_t node_cap, std::int32_t channel_cap, std::int32_t channels_per_node);
  void reset();
};
Network1d& network_1d();
// The network's own nodes (read and generated): the link index numbers an external 1D
// scheme's nodes after them.
std::int32_t network_node_count();

// After a layer of the set-up's reading: the nodes and channels found so far, and the
// generated nodes of stage 1 numbered after the nodes read.
void note_found_network(Network1d& net);

// The 1D boundary sizes of stage 1 and the boundary settings the database look-ups use.
struct BcSizing {
  std::int32_t hs = 0, ht = 0, hq = 0, qs = 0, qt = 0, qh = 0;
  std::int32_t ht_max = 0, hq_max = 0, qt_max = 0, qh_max = 0;
  std::string database_file;
  std::string event_text;
  std::string event_name, event_name_lookup;
  void clear_counts();
  void reset() { *this = BcSizing{}; }
};
BcSizing& bc_sizing();

// One reporting-location record: integers (the order field is the second), reals and the ID.
struct RlRecord {
  std::array<std::int32_t, 6> ints{0, 0, 0, 0, -1, 0};
  std::array<double, 7> reals{kUnset, kUnset, kUnset, 0.0, kUnset, kUnset, kUnset};
  std::string id;
  std::int32_t& order() { return ints[1]; }
  // What the result files read: the entry whose absolute number fills this entry's column,
  // the name, and the run's maxima (times in seconds) with the value kept beside the maximum.
  std::int32_t rl_output_index = 0;
  std::string rl_name;  // 32 characters
  real rl_max = real(kUnset), rl_max_time = real(kUnset);
  real rl_rate_max = real(kUnset), rl_rate_max_time = real(kUnset);
  real rl_partner_value = real(kUnset);
  // How the location ties to the 1D network.
  std::int32_t rl_node = 0;            // a point's node; 0 or less for none
  std::int32_t rl_pair = -1;           // a point's line of the same name, or a line's point
  std::vector<std::int32_t> rl_chans;  // a line's crossings: channel numbers signed by direction
  std::vector<std::int32_t> rl_nodes;  // a region's nodes
  // A 2D plot-output item reports to this line or region: its flow or volume is added.
  bool has_offset = false;
};
struct ReportingLocations {
  std::array<std::vector<RlRecord>, 3> tables;  // points, lines, regions
  std::array<std::int32_t, 3> read{};           // read so far in the phase
  // The 2D level at each point that is no node ([0]; -99999 before it has one), the flow
  // across the 2D domains of each line ([1]) and the water they hold in each region ([2]),
  // kept by the 2D plot output or the grid solver's groups; lines and regions add the
  // network's own.
  std::array<std::vector<real>, 3> offsets;
  void reset() { *this = ReportingLocations{}; }
};
ReportingLocations& reporting_locations();

}  // namespace kivran::network_reader
