#pragma once
// The object stage of the 2d_bc layers: each object's type and geometry decide what it is, its
// cells are counted (the sizing form) or picked through the picker handed in, and the store
// handed in keeps it. On the mesh (object) a point is an SX cell; a line an HT, HQ, HX (a QT
// object's line among them) or SX line; a region an SX region; HX takes no point and no
// region. On the grid (cells_by_layer_walk) every object's cells follow its layer command's
// walk from its vertices' cells, whatever its kind.

#include <string>
#include <vector>

#include "boundaries_2d/bc_store.h"
#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_reader_rules.h"

namespace kivran::boundaries_2d {

struct BcStageSettings {
  const boundary_database::BcReaderRules* rules = &boundary_database::kMeshReaderRules;
  bool sizing = false;         // count only
  int check_inside_grid = 2;   // an object that selects nothing: 0 passed over, 1 a warning, 2 an error
  bool hq_total = true;        // an HQ line without a slope takes its named curve over the whole line
  bool dynamic_head = true;    // HX lines need the dynamic head
  double blank_hq_slope = 0;   // the .kbc's BLANK HQ SLOPE, where the rules take it
  std::string blank_type{};    // the .kbc's BLANK TYPE, where the rules take it
  // Where the cells follow the layer walk: the layer command's walk, and the line below the
  // message of an object that selects none.
  const gis_objects::WalkSettings* walk = nullptr;
  std::string no_cells_detail{};
  // A source-area region that selects no cell of its own takes the cell at its centre.
  bool region_centre_fallback = false;
};

// An object that selects nothing, under the rules: ERROR 2048 (with `detail` below it), or
// WARNING or ERROR 2836 under the CHECK INSIDE GRID setting, `what` and the object's label
// naming it; true when it is an error.
bool report_no_selection(const BcStageSettings& s, const std::string& what, const std::string& label, double x,
                         double y, const std::string& detail = {});
// ERROR 2836 whatever the CHECK INSIDE GRID setting: a region of `label` (a source area's, whose
// centre found no cell either) selects no cell.
void report_no_region_cells(const std::string& label, double x, double y);
// The checks the rules make of an object's fields before its cells are chosen: a QT or HX
// region (ERROR 2242, which stops the run), an HQ object of no slope or name taking the blank
// HQ slope (CHECK 2241) or stopping the run without one (ERROR 2234), an object of no type
// (ERROR 2017). `f.b` takes the slope; false when the object is not placed.
bool bc_object_admitted(BcObjectFields& f, bool region, const BcStageSettings& s, double x, double y);

class BcObjectStage {
 public:
  BcObjectStage(const BcStageSettings& s, gis_objects::BcCellPicker& picker, BcObjectCounts& counts,
                BcStore& store, bool& deferred_error)
      : s_(s), picker_(picker), n_(counts), store_(store), error_(deferred_error) {}
  void object(const boundary_database::BcObject& r);
  // An object of a stream layer whose record gives `order`; an order below 1 is passed over.
  void stream_object(const gis_objects::GisItem& g, int order);
  // The boundary objects taken so far.
  int objects() const { return objects_; }
  // An object the reader has decided, with the shape it made (on the grid its vertices' cells
  // and its layer command's walk): its cells picked at once and handed to the store by its
  // kind, then an object that selects none reported under the rules, `detail` below the
  // message. The number of cells picked.
  int place(const BcPlacedObject& o, const gis_objects::BcShape& shape, const std::string& detail = {});
  // A line's or region's selection of n cells: none is reported (false); else the count is
  // shown and bounds the cell lists.
  bool selection_made(int n, bool line, const BcPlacedObject& o);

 private:
  const BcStageSettings& s_;
  gis_objects::BcCellPicker& picker_;
  BcObjectCounts& n_;
  BcStore& store_;
  bool& error_;
  int objects_ = 0;
  std::vector<BcPlacedCell> cells_;
  std::vector<gis_objects::WalkVertex> vertices_;
  gis_objects::WalkSettings walk_;
  int pick(const gis_objects::BcShape& shape);
  void walked(const BcPlacedObject& o, const boundary_database::BcObject& r);
};

}  // namespace kivran::boundaries_2d
