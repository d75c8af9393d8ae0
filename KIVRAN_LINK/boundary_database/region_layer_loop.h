#pragma once
// The walk of a source-area or rainfall layer's objects: each object read once as a whole,
// its attribute record turned into the layer's region record (boundary_database/
// bc_region_object.h), the cells of its point or region (on the grid of each section) picked
// through the picker handed in, and the object handed to the store of the domain that keeps it
// (the grid's region table, the mesh's SA inflows and rainfall polygons, the sizing pass's
// count of names and cells).

#include <string_view>
#include <vector>

#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_messages.h"
#include "boundary_database/bc_reader_rules.h"
#include "boundary_database/bc_region_object.h"
#include "gis_objects/gis_items.h"

namespace kivran::boundary_database {

// How the walk reads a layer where the meshes' rules differ.
struct RegionLayerRules {
  const BcReaderRules* reader = &kMeshReaderRules;
  // The message that stops the run when an object's record cannot be read.
  std::string_view record_fault = kBcDataFault;
  // The record is read item by item, free-form (blanks or commas between items, the name 100
  // characters before the 32 kept, a trigger's or plot output's texts after the values), and a
  // record that does not read stops the run with its data line (ERROR 2148).
  bool record_items_free_form = false;
  // An object whose record is not there to read (a row the layer marks deleted) is passed over
  // without a word; else the run stops with the record fault.
  bool unread_records_passed_over = false;
  // The command's choices are checked (and its stream words warned about) as each object is
  // read, after the object's name: a layer without objects is not checked.
  bool choices_per_object = true;
  // A line takes no cells: ERROR 2835, the run stopped after the file.
  bool lines_refused = true;
  // A rainfall gauge's point is passed over without a word.
  bool gauge_points_passed_over = true;
  // Each section of an object (a point of several, a line's part) picks its own cells in the
  // grid frame (BcShape::section) and goes to the store on its own.
  bool cells_by_section = false;
  // A blank name: ERROR 2145 at the object's centre, the object left and the run stopped after
  // the file.
  bool blank_name_refused = false;
  // An object other than a point, line or region: WARNING (or ERROR) 2073.
  bool others_reported = false;
  // The counting pass warns of a section that takes no cell (WARNING 2074).
  bool unpicked_warned = false;
  // The counting pass reports a rainfall object of zero area or factor section by section, at
  // the section's centre.
  bool zero_rainfall_counted = false;
  // The console shows each section's cells: its shape and count ("VERBOSE"), else the count.
  bool cells_echoed = false;
};

inline constexpr RegionLayerRules kMeshRegionLayerRules{.reader = &kMeshReaderRules,
                                                        .record_fault = kBcDataFault,
                                                        .record_items_free_form = false,
                                                        .unread_records_passed_over = false,
                                                        .choices_per_object = true,
                                                        .lines_refused = true,
                                                        .gauge_points_passed_over = true,
                                                        .cells_by_section = false,
                                                        .blank_name_refused = false,
                                                        .others_reported = false,
                                                        .unpicked_warned = false,
                                                        .zero_rainfall_counted = false,
                                                        .cells_echoed = false};

inline constexpr RegionLayerRules kGridRegionLayerRules{.reader = &kGridReaderRules,
                                                        .record_fault = {},
                                                        .record_items_free_form = true,
                                                        .unread_records_passed_over = true,
                                                        .choices_per_object = false,
                                                        .lines_refused = false,
                                                        .gauge_points_passed_over = false,
                                                        .cells_by_section = true,
                                                        .blank_name_refused = true,
                                                        .others_reported = true,
                                                        .unpicked_warned = true,
                                                        .zero_rainfall_counted = true,
                                                        .cells_echoed = true};

// One object of the layer as read: its region record, its geometry and the cells it selects
// (a point's cell, a region's cells; none for a line or for a point outside the domain), or
// under RegionLayerRules::cells_by_section the cells of its section `section` (from 1).
struct RegionLayerObject {
  RegionObject region;
  const gis_objects::GisItem* item = nullptr;
  std::vector<BcCell> cells;
  int section = 0;
};

// Where the objects go: every object read is announced, the objects the rules take are handed on.
class RegionStore {
 public:
  virtual ~RegionStore() = default;
  virtual void object_read() {}
  virtual void region_object(const RegionLayerObject& o) = 0;
};

struct RegionLayerCall {
  int layer_id = 0;  // open, at the beginning of its data
  const BcLayerCommand* command = nullptr;
  bool streamlines = false;  // the cells may follow streams: the stream choices count
  bool sizing = false;       // the counting pass: the stream words are warned about when read
  // The layer's choices as already read (choices checked once per layer): the walk does not
  // read them again.
  const RegionObject* layer = nullptr;
};

// Reads every object of the layer, in order, into `store`. An object whose record lacks its
// name, or (rainfall gauges, source-area rainfall) its values, stops the run with the rules'
// record fault. False when a fault was reported that stops the run after the file.
bool read_region_layer(const RegionLayerCall& call, const RegionLayerRules& rules, BcCellPicker& picker,
                       RegionStore& store);

}  // namespace kivran::boundary_database
