/*
 * Writes the active cells of the 2D domains as squares to one GIS layer that stays open across
 * calls. The call for domain 1 sets the fields and opens the layer, later calls append to it
 * through the kept id, and the call for the last domain closes it. Domains must therefore be
 * written in order, starting with 1.
 */
#include "ad_check_layer.h"

#include <algorithm>
#include <string>

#include "ad_state.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/module_check_cells.h"
#include "kivran/module_reset.h"

namespace kivran::ad {

namespace {

int& check_layer_id() {
  static int id = 0;
  return id;
}
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { check_layer_id() = 0; });

}  // namespace

void write_check_layer(const CheckLayerCall& k) {
  const AdState& st = ad_state();
  int& id = check_layer_id();
  if (k.domain == 1) {
    gis::GisFieldSchema& s = gis::gis_field_schema();
    s.reset();
    s.add("n", "Integer");
    s.add("m", "Integer");
    s.add("Grid_Ref", "Char", 13);
    s.add("Code", "Integer");
    s.add("ZC", "Float");
    s.add("Domain_Index", "Integer");
    s.add("Init_Conc", "Float");
    id = gis::OpenGIS(core::trimmed_right(st.check_prefix) + "_ad_check" + core::trimmed(st.gis_extension), "R", "O ",
                      false);
    gis::gisWriteHeader(id);
  }
  // Reached with no usable id when the open failed or domain 1 was not written first.
  if (id <= 0) fatal("ERROR - The advection-dispersion check layer _ad_check is not open.");
  gis::MifRecord& m = gis::gis_layer_table()[id].mif;
  m.style1 = "    Pen (1,2,0)";
  m.style2 = "    Brush (1,0,16777215)";
  gis::GisObject obj;
  // Maps one-based cell numbers to an array entry, i fastest: with nxp = 10, cell (3, 3) is entry
  // 2 + 2 * 10 = 22.
  auto at = [&](int i, int j) {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(k.nxp);
  };
  for (int i = 3; i <= k.last_i; ++i)
    for (int j = 3; j <= k.last_j; ++j) {
      const std::size_t e = at(i, j);
      if (k.code[e] == 0) continue;
      gis::gisInitialiseObject(obj);
      obj.is_region = true;
      obj.nr = 1;
      obj.ir[1] = 1;
      const gis_objects::ModuleCheckCell cell =
          gis_objects::module_check_cell(i, j, k.origin_x, k.origin_y, k.cell_a, k.cell_b, k.offset_i, k.offset_j);
      gis::GisCoords& c = gis::gis_coords();
      for (std::size_t v = 0; v < cell.x.size(); ++v) {
        // The shared coordinate buffer is filled from index 1, hence v + 1; it must be complete
        // before the object is written.
        c.x[v + 1] = cell.x[v];
        c.y[v + 1] = cell.y[v];
      }
      c.vertex_count = static_cast<int>(cell.x.size());
      gis::gisWriteObject(id, obj);
      const double init = k.conc != nullptr ? static_cast<double>(k.conc[e]) : 0.0;
      // The values must follow the order in which the fields were added. zc is a depth, so its
      // sign is turned: 2.5 is written as -2.500.
      gis::gis_record_text() = core::edit_i(cell.n, 6) + "," + core::edit_i(cell.m, 6) + ",\"" + cell.grid_ref + "\"," +
                               core::edit_i(k.code[e], 3) + "," + core::edit_f(-static_cast<double>(k.zc[e]), 12, 3) +
                               "," + core::edit_i(k.domain, 4) + "," + core::edit_f(init, 10, 3);
      gis::gisWriteRecord(id, obj);
    }
  if (k.domain == k.domain_count) gis::gisCloseLayer(id);
}

}  // namespace kivran::ad
