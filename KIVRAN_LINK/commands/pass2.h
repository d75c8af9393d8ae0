#pragma once
// The second reading of the control-file tree, once per 2D domain: the plot-output,
// reporting-location, long-profile and gauge-level objects of the working domain, the flow
// constrictions given in the control file, and the initial water levels and auto-terminate
// flags of its cells. The sizing scan that reserves the plot-output space is in prescan.h.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/pass2_objects.h"
#include "commands/pass2_records.h"
#include "control_passes/block_grammar.h"
#include "core/service_records.h"
#include "gis_objects/bc_cell_picker.h"

namespace kivran::commands {

// Readers of other subsystems that this pass calls; unset and needed: a numbered message.
struct Pass2Hooks {
  // Adds the plot-output entries of the region objects of the rewound layer.
  void (*po_region_cells)(int gis_id, bool reporting_location, PlotOutputTables& tables, int log_unit) = nullptr;
  // The domain's initial water levels as its geometry left them (padded, first index
  // fastest): the grid its start state takes. Empty when the domain has none.
  std::span<real> (*initial_level_grid)(int domain) = nullptr;
};
Pass2Hooks& pass2_hooks();
KIVRAN_SERVICES(pass2_hooks, po_region_cells, initial_level_grid)

// Walks the region objects of a plot-output layer from its first object; true when it
// holds any. `codes`, when given, receives the time series of each region's type.
bool po_layer_regions(int gis_id, std::vector<std::vector<int>>* codes);

// The rules of the block grammar in the later readings of the tree: pass 2 (2), the sizing
// scan (0) and pass 3 (3).
control_passes::BlockGrammarPolicy later_pass_policy(int pass);

// Reads the tree for the working domain `domain` of `n_domains`, into `tables` within the
// space the sizing scan reserved for it and into the domain's cell arrays; the cells of the
// objects' vertices are the domain's picker's.
void kdrdinpf2(int control_unit, int log_unit, int domain, int n_domains, PlotOutputTables& tables,
               DomainCellArrays& cells, gis_objects::BcCellPicker& picker);

// The plot-output tables and cell arrays of every 2D domain, filled by pass 2 for the run.
struct DomainPlotOutputs {
  std::vector<PlotOutputTables> tables;  // [d - 1]
  std::vector<DomainCellArrays> cells;
  void reset() { *this = DomainPlotOutputs{}; }
};
DomainPlotOutputs& domain_plot_outputs();
// Pass 2 for the working domain into domain_plot_outputs(), its cell arrays sized from the
// working domain's padded grid. The levels it sets are the domain's initial water levels:
// they start from the geometry's and go back into them.
void read_pass2_for_domain(int control_unit, int log_unit, int domain, int n_domains,
                           gis_objects::BcCellPicker& picker);

// One value for every cell, a .mid table of cells or a GIS layer: the initial water level
// (integer_target false) or the auto-terminate flag of the working domain's cells.
struct CellValueSource {
  // record_value: one value in columns 6-15 of a fixed-column record (`value` the record).
  enum class Kind { none, free_value, record_value, mid_table, gis_layer } kind = Kind::none;
  std::string value;  // the value text, the record or the file's path
  std::string raw_line;
  int gis_id = 0;
  int row_offset = 0, col_offset = 0;
};
void set_value_globally_or_spatially(int log_unit, std::string_view name, const CellValueSource& src,
                                     DomainCellArrays& cells, bool integer_target);

// One flow constriction object of an "FC" layer on the working domain.
void handle_fc_object(int log_unit, const gis_objects::NextObjectCall& call, DomainCellArrays& cells,
                      bool& header_written);

// The cell of a display point given by its world coordinates (padded), and its text in
// user numbering "(i,j)" with the domain's digit width.
void display_cell(double x, double y, int& i, int& j);
std::string cell_ij_text(int i, int j);

}  // namespace kivran::commands

namespace kivran::commands {

// What a line of the tree asks of the plot-output readings, after the domain blocks.
struct LineAction {
  std::string code;    // "PO", "LP", "FC", "GLO", "IWL", "AT", "" for nothing
  std::string source;  // "MI", "MID" or "" (a value on the line)
  bool reporting_location = false;
  bool legacy_record = false;  // a fixed-column record in a free-layout file
  std::string record;          // its text
  bool outside_domains = false;  // ERROR 2135: an object command outside every block
  bool this_domain = false;      // processed for the working domain
  bool domain_line = false;      // START or END 2D DOMAIN
};

// The 2D domain blocks met so far in one reading.
struct DomainBlocks {
  int n_domains = 1;
  int counter = 1;  // START 2D DOMAIN lines met (1 from the start with one domain)
  bool outside = true;
  int depth = 0;
  void start(int domains) {
    n_domains = domains;
    counter = domains == 1 ? 1 : 0;
    outside = true;
    depth = 0;
  }
};

// Classifies a line that the block grammar left (domain-block lines update `blocks`).
LineAction classify_control_line(const control_passes::CommandLine& line, DomainBlocks& blocks, int domain);

// The object context of a plot-output reading of the working domain, from the run's
// settings.
void start_object_context(PoObjectContext& ctx, int log_unit);

// The layer a plot-output line names (a fixed-column record from column 11 on, else the
// first field of the value), joined to the control file's folder.
std::string object_layer_path(const LineAction& a, const control_passes::CommandLine& line);

// One layer of plot-output, long-profile, constriction or gauge-level objects: each object
// to `on_object`, with the path its gauge files are found beside, then the regions of a
// plot-output layer through the region reader. Pass 2 stores (`storing`: the log is told
// what is read, and regions without a region reader stop the run); the sizing scan counts.
// The cells of each object's vertices are the picker's (BcCellPicker::vertex_cell).
void read_object_layer(
    PoObjectContext& ctx, const LineAction& a, const std::string& path, int log_unit, bool storing,
    gis_objects::BcCellPicker& picker,
    const std::function<void(const gis_objects::NextObjectCall&, std::string&)>& on_object);

}  // namespace kivran::commands
