#pragma once
// The plot-output, long-profile and gauge-level objects of the working 2D domain. The sizing
// scan and the storing pass run the same routines over the same objects: in counting mode
// the tables only count, so what is reserved is exactly what is later written.

#include <string>
#include <string_view>
#include <vector>

#include "commands/pass2_flowline.h"
#include "commands/pass2_records.h"
#include "core/text.h"
#include "gis_objects/read_next_object.h"

namespace kivran::commands {

struct PoObjectContext {
  explicit PoObjectContext(PlotOutputTables& t) : tables(t) {}
  PlotOutputTables& tables;
  PlacementGrid grid;
  int log_unit = 0;
  bool reporting_location = false;
  bool method_b = true;        // plot-output approach
  int solver_select = 1;
  int ud_real_arrays = 0;
  bool blank_label_is_error = true;  // newer defaults
  bool fixed_column_record = false;  // the object is a record with its cells written out
  bool error_flag = false;     // set by errors that end the run after the reading
};

// The check layers of pass 2, shared by the calls for every domain: opened on first use,
// closed after the last domain.
struct Pass2CheckLayers {
  int po = 0, lp = 0, fc = 0, glo = 0;
  void reset() { *this = Pass2CheckLayers{}; }
  void close_all();
};
Pass2CheckLayers& pass2_check_layers();
// Opens the layer (code "PO", "LP", "FC" or "GLO", suffix "_check") when the check-file
// filter wants `tag` and no layer is open; true when one is open.
bool check_layer_open(int& id, std::string_view tag, std::string_view code, std::string_view letters, int log_unit);
// Objects of the check layers, at padded cells of the working domain.
void write_check_point(int id, int i, int j, const std::string& record);
void write_check_line(int id, int i1, int j1, int i2, int j2, const std::string& record);
void write_check_cell(int id, int i, int j, const std::string& record);
using core::quoted;

// One object delivered by the next-object reader of a "PO" (or reporting-location) layer.
void handle_po_object(PoObjectContext& ctx, const gis_objects::NextObjectCall& call);
// One object of an "LP" layer.
void handle_lp_object(PoObjectContext& ctx, const gis_objects::NextObjectCall& call);

// A fixed-column record of kind "PO", "LP", "FC" or "GLO" with its cells written out, as
// the next-object reader would deliver its object; false when a cell lies outside the
// working domain (reported) and the record is dropped. Unreadable numbers end the run.
bool fixed_column_object(const std::string& record, const std::string& kind, int log_unit, bool report,
                         bool& error_flag, gis_objects::NextObjectCall& call);

// The time series of a plot-output region's type text (the flow, flow-area and integral
// codes, "Q" or "F" alike), in the order they are tested.
std::vector<int> po_region_codes(const std::string& type);

// The gauge elevations of a gauge-level object: read from its gauge file (found in the
// folder of `layer_path`, which then becomes the gauge file's path) or generated from its
// start, end and increment. `echo` shows each elevation on the console and the log.
std::vector<real> gauge_elevations(const gis_objects::GloRecord& r, std::string& layer_path, int log_unit,
                                   bool echo);

// The type text as it is matched: blanks (to its last non-blank) become "_" and it is
// padded with "_" to 256 characters.
std::string normalised_type_text(const std::string& type);

}  // namespace kivran::commands
