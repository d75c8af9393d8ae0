#pragma once
// The one walk of a GIS layer's objects, one per call. Read by kind (a plot-output,
// flow-constriction or level-output layer): the next usable object, its vertices, its
// attribute record parsed by the layer's kind and, on request, the cells of the current 2D
// domain its vertices name, through the picker handed in; a region stands for its reference
// point. Read as is (NextObjectCall::item): every object in turn with all its sections, a
// region with its rings, for the readers that parse records and choose cells their own way
// (the 2d_bc object walk of boundary_database/bc_cell_picker.h, the mesh's boundary, level
// and plot-output readers).

#include <cstddef>
#include <string>
#include <vector>

#include "gis_objects/bc_cell_picker.h"
#include "gis_objects/gis_items.h"

namespace kivran::gis_objects {

inline constexpr int kNextObjectCapacity = 100000;

struct PoRecord {  // "PO", "LP"
  std::string type;   // 256
  std::string label;  // 30
  std::size_t type_length = 0;  // of the type as the layer gives it, before it is padded
};

struct FcRecord {  // "FC"
  std::string type;  // 2
  double invert = 0, obvert_or_bc_height = 0, u_width_factor = 0, v_width_factor = 0, add_form_loss = 0,
         mannings_n = 0, no_walls_or_neg_width = 0;
  std::string blocked_sides, invert_2, obvert_2;  // 10 each
};

struct GloRecord {  // "GLO"
  std::string datafile;  // 1000
  double bottom_elevation = 0, top_elevation = 0, increment = 0;
};

struct NextObjectCall {
  int gis_id = 0;
  int log_unit = 0;
  std::string kind;  // "PO", "LP", "FC", "GLO" ...
  int capacity = kNextObjectCapacity;
  BcCellPicker* picker = nullptr;  // the cells of the vertices (none without a picker)
  bool reporting_location = false;
  // Out: vertices (vertex k at [k-1]) and selected cells (unpadded indices) with the
  // grid-frame position of the vertex that selected each.
  std::vector<double> x, y;
  int n_vertices = 0;
  std::vector<int> cell_i, cell_j;
  std::vector<double> local_x, local_y;
  int n_cells = 0;
  PoRecord po;
  FcRecord fc;
  GloRecord glo;
  bool is_point_out = false;
  bool found = false;
  bool done = false;
  bool error_flag = false;  // set when an error is reported that stops the run later
  // When set, the next object is read as is into it, whatever its kind (`other` for one no
  // reader uses), regions and lines of several sections whole, its record unparsed: only
  // `found` (false at the end of the data) and `done` are filled of the rest.
  GisItem* item = nullptr;
};

void kdrdmi_region(NextObjectCall& call);

// The next object of layer `id` read as is (NextObjectCall::item); false at the end of its data.
inline bool next_object_as_read(int id, GisItem& o) {
  NextObjectCall call;
  call.gis_id = id;
  call.item = &o;
  kdrdmi_region(call);
  return call.found;
}

// The plot-output type of a line or point as the output writers expect it.
std::string normalise_po_type(std::string type, bool is_line, int solver_select);

}  // namespace kivran::gis_objects
