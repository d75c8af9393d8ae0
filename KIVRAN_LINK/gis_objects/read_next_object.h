#pragma once
// The next usable object of a boundary, plot-output, flow-constriction or level-output
// layer, one per call: its vertices, its attribute record parsed by the layer's kind and,
// on request, the cells of the current 2D domain it selects. kdrdmi_region reduces a region
// to its reference point; kdrdmi keeps its polygons and returns the cells inside them.

#include <cstdint>
#include <string>
#include <vector>

#include "gis_objects/gis_items.h"

namespace kivran::gis_objects {

inline constexpr int kNextObjectCapacity = 100000;

struct PoRecord {  // "PO", "LP"
  std::string type;   // 256
  std::string label;  // 30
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
  std::string kind;  // "BC", "PO", "LP", "FC", "GLO" ...
  int capacity = kNextObjectCapacity;
  // Out: vertices (vertex k at [k-1]) and selected cells (unpadded indices) with the
  // grid-frame position of the vertex that selected each.
  std::vector<double> x, y;
  int n_vertices = 0;
  std::vector<int> cell_i, cell_j;
  std::vector<double> local_x, local_y;
  int n_cells = 0;
  BcRecord bc;
  PoRecord po;
  FcRecord fc;
  GloRecord glo;
  bool want_cells = false;
  bool reporting_location = false;
  bool is_point_out = false;
  bool is_region_out = false;  // kdrdmi
  // kdrdmi: two padded grids of the current domain (i fastest); region cells are marked
  // with 1 in the first.
  std::uint8_t* cell_flags = nullptr;
  std::uint8_t* work_flags = nullptr;
  bool report_centroid = false;
  bool found = false;
  bool done = false;
  bool error_flag = false;  // set when an error is reported that stops the run later
};

void kdrdmi_region(NextObjectCall& call);
void kdrdmi(NextObjectCall& call);

// The plot-output type of a line or point as the output writers expect it.
std::string normalise_po_type(std::string type, bool is_line, int solver_select);

}  // namespace kivran::gis_objects
