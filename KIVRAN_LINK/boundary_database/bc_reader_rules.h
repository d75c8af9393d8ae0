#pragma once
// The rules a reader of a .kbc follows where the readers part: the grid's reader, the mesh's
// (the quadtree's reader, whose vocabulary and messages are its own), the sizing pass that
// counts a grid domain's boundaries before the grid's reader reads them, and the scan for the
// automatic 1D nodes of QT and 2D link objects. The line loop, the
// settings lines and the object walk read every rule from here, so that a difference between
// the readers is one named field, never a test of which reader is reading.
//
// The fields' defaults are the grid reader's rules; the mesh's and the sizing pass's records
// name only what they do otherwise.

#include <cstddef>
#include <string>

namespace kivran::boundary_database {

// Where a settings line is shown.
enum class BcEcho {
  kConsoleAndLog,
  kConsole,
  kConsoleSpaced,  // on the console between blank lines
};

// What an unreadable BLANK HQ SLOPE value raises.
enum class BcSlopeFault {
  k2052WithLine,  // ERROR 2052 with the line quoted
  k2019,          // ERROR 2019
  k2019Located,   // ERROR 2019 at the last object's location
};

inline constexpr const char* kDepthFaultIn =
    "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands in .kbc file.";
inline constexpr const char* kDepthFaultWhile =
    "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands while reading .kbc file.";

struct BcReaderRules {
  // ---- the line loop
  const char* tag_top = "[08]";  // the two ERROR 0041 location tags
  const char* tag_level = "[09]";
  const char* depth_fault = kDepthFaultIn;  // ERROR 0043, blocks still open at the end of the file
  bool fixed_records = true;                // fixed-field records are read (else passed over)
  bool pause_after_blank = false;           // a PAUSE line is shown after a blank line,
  bool pause_trimmed = true;                // ... trimmed,
  bool pause_waits = true;                  // ... and the run waits there
  bool settings_lines = true;               // the settings and Global Rainfall lines are read

  // ---- the layer commands
  // A Read GIS (or Read MI) command names its layer kind by the word anywhere in it (else the
  // word follows "Read GIS " or "Read MI ").
  bool layer_word_anywhere = false;
  bool cell_lists_refused = false;  // Read MID or Read RowCol of SA or RF stops with ERROR 2815
  bool old_forms_refused = true;    // the "MI READ BC" and "Read MI SA Rainfall" forms stop the run

  // ---- the 2d_bc objects (next_bc_object)
  // Every object keeps its vertices as read: a point its vertex, a region its rings for the
  // picker, no points inserted along a 2D line and no origin cells (else a point is its centre
  // twice and a region without region grids stands for its centre).
  bool vertices_as_read = false;
  bool multi_lines_taken = false;          // a line of several sections is one line (else ignored)
  bool ignored_objects_unlocated = false;  // ERROR or WARNING 2073 with no location, on the console
  // An object whose record is unread, short of eight items or holds no number where one is due
  // stops the run with ERROR 2019 (else an unread record passes the object over, a bad value
  // stops the run as a fault of the layer's attributes and a record that runs out ends the layer
  // after its object).
  bool record_fault_2019 = false;
  bool empty_objects_passed_over = true;  // an object without vertices gives nothing to place
  // An object's cells follow its layer command's walk from the cells of its vertices (a
  // region's own cells), picked at once whatever its kind and handed to the store after it made
  // ready its table and links (else a line's or region's cells are counted and shown first, and
  // only the kinds a geometry takes are picked).
  bool cells_by_layer_walk = true;

  // ---- the checks of a 2d_bc object before it is placed
  bool link_regions_refused = true;   // a QT or HX region stops the run with ERROR 2242 (else ERROR 2835)
  bool blank_hq_slope_taken = true;   // an HQ object of no slope and no name takes BLANK HQ SLOPE
  // ... and so does a named one where HQ lines do not take their curve over the whole line
  bool blank_hq_slope_when_cell_hq = false;
  bool blank_hq_slope_logged_only = false;  // its CHECK 2241 goes to the log alone (else the console too)
  bool flat_unnamed_hq_refused = true;  // ... and without one stops the run with ERROR 2234
  bool untyped_refused = true;        // an object of no type is ERROR 2017
  // An object that selects no cell is ERROR 2048 (else ERROR or WARNING 2836 under CHECK INSIDE
  // GRID, with the object's geometry and type).
  bool no_cells_2048 = true;

  // ---- the 1D links of a 2d_bc object (bc_link_cells.h)
  // The rise of an HX cell's share along its segment at the run's precision (else in double).
  bool hx_share_in_real = true;
  // An HX cell an earlier object took gives CHECK 2108 (else it is passed over in silence) ...
  bool hx_repeat_checked = true;
  // ... and a QT line meeting another object's HX cell frees it with ERROR 2032.
  bool qt_contest_frees = false;
  // A node marked connected by the older codes (flags XX) counts as a pit.
  bool pit_mark_xx = true;
  // ERROR/WARNING 2050 gives the node's bed beside the cells' top (else beside the difference).
  bool sx_bed_beside_top = false;
  // CHECK 2118 of a lowered SX cell goes to the log alone (else as a WARNING does).
  bool lowered_check_log_only = false;

  // ---- the type of a 2d_bc object
  bool blank_type_taken = true;  // an object without a Type takes the BLANK TYPE setting
  // Types the reader cannot represent, refused with ERROR 2815 (two letters each, spaced).
  const char* refused_types = "";
  // Only these types are boundaries (else every type but the connection and marker types).
  const char* active_types = "";

  // ---- the connection pass of a 2d_bc layer command
  bool sc_connections = true;          // SC lines connect too (else only CN and EC lines)
  bool connection_regions = true;      // a region's vertices snap as a line's do (else regions are passed over)
  bool connections_quiet = false;      // objects of no use passed over without a word
  // Each layer's "...Reading coordinates" line and running "Found" count (else one "Found"
  // line after the last layer, when any were found).
  bool connection_layer_lines = true;

  // ---- the settings lines
  bool database_line = true;          // "Setting BC Database to: " on the console and the log
  std::size_t event_width = 100;      // characters kept of an event text or name
  BcEcho event_echo = BcEcho::kConsoleAndLog;
  bool blank_type_always_shown = false;  // shown in two characters, and shown for NONE too
  bool slope_line = true;                // "Setting zero HQ slope in 2d_bc to " on the console and the log
  bool unused_connection_line = true;    // UNUSED HX AND SX CONNECTION is read
  BcSlopeFault slope_fault = BcSlopeFault::k2052WithLine;
  bool numbers_as_first_item = false;  // a number is the first item of the value, read at the run's precision
  bool rainfall_after_bc_refused = true;  // a global rainfall parameter after a Global Rainfall BC is ERROR 2461
  bool quoted_line_trimmed = true;        // the line quoted in a message is trimmed
  bool rainfall_parameters_read = true;   // the global rainfall's factor and losses are read (else passed over)
  const char* rainfall_option_fault = "ERROR 2015 - Invalid \"Global Rainfall\" option.";

  // ---- the options of a Read GIS SA layer
  bool sa_trigger_refused = false;  // TRIGGER stops the run with ERROR 2815
  bool sa_po_refused = false;       // PO stops the run with ERROR 2815
  bool rf_choices_refused = true;   // ALL, PIT, TRIGGER or PO on a Read GIS RF stops the run with ERROR 2214
};

inline constexpr BcReaderRules kGridReaderRules{};

// The mesh's reader: its own block tags and end-of-file words, no fixed-field records, its
// layer words anywhere in a command, its objects as read with their own faults and their cells
// counted before they are picked, no BLANK TYPE,
// the types the mesh cannot represent refused and only its five boundary types placed, a
// connection pass of CN and EC lines only, its settings lines shown on the console only and
// its numbers read as list items.
inline constexpr BcReaderRules kMeshReaderRules{
    .tag_top = "[04]",
    .tag_level = "[05]",
    .depth_fault = kDepthFaultWhile,
    .fixed_records = false,
    .pause_trimmed = false,
    .layer_word_anywhere = true,
    .cell_lists_refused = true,
    .old_forms_refused = false,
    .vertices_as_read = true,
    .multi_lines_taken = true,
    .ignored_objects_unlocated = true,
    .record_fault_2019 = true,
    .empty_objects_passed_over = false,
    .cells_by_layer_walk = false,
    .link_regions_refused = false,
    .blank_hq_slope_when_cell_hq = true,
    .blank_hq_slope_logged_only = true,
    .flat_unnamed_hq_refused = false,
    .untyped_refused = false,
    .no_cells_2048 = false,
    .hx_share_in_real = false,
    .hx_repeat_checked = false,
    .qt_contest_frees = true,
    .pit_mark_xx = false,
    .sx_bed_beside_top = true,
    .lowered_check_log_only = true,
    .blank_type_taken = false,
    .refused_types = "HS QC SC SD SH ST VT VG WT",
    .active_types = "HQ HT HX QT SX",
    .sc_connections = false,
    .connection_regions = false,
    .connections_quiet = true,
    .connection_layer_lines = false,
    .database_line = false,
    .event_width = std::string::npos,
    .event_echo = BcEcho::kConsole,
    .blank_type_always_shown = true,
    .slope_line = false,
    .unused_connection_line = false,
    .slope_fault = BcSlopeFault::k2019,
    .numbers_as_first_item = true,
    .rainfall_after_bc_refused = false,
    .quoted_line_trimmed = false,
    .sa_trigger_refused = true,
    .sa_po_refused = true,
    .rf_choices_refused = false,
};

// The sizing pass checks only what it needs to count, and leaves the global rainfall's
// factor and losses to the reader that reads them.
inline constexpr BcReaderRules kSizingPassRules{
    .tag_top = "[04]",
    .tag_level = "[05]",
    .depth_fault = kDepthFaultWhile,
    .pause_after_blank = true,
    .pause_trimmed = false,
    .pause_waits = false,
    .database_line = false,
    .event_echo = BcEcho::kConsoleSpaced,
    .slope_line = false,
    .unused_connection_line = false,
    .slope_fault = BcSlopeFault::k2019Located,
    .rainfall_after_bc_refused = false,
    .quoted_line_trimmed = false,
    .rainfall_parameters_read = false,
    .rainfall_option_fault = "ERROR 2015 - Invalid \"Global Rainfall\" command option",
};

// The scan for automatic 1D nodes reads the 2d_bc layers only, and none of the settings.
inline constexpr BcReaderRules kNodeScanRules{
    .tag_top = "[06]",
    .tag_level = "[07]",
    .depth_fault =
        "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands while reading .kbc [1D] file.",
    .fixed_records = false,
    .pause_after_blank = true,
    .pause_trimmed = false,
    .settings_lines = false,
    .old_forms_refused = false,
};

}  // namespace kivran::boundary_database
