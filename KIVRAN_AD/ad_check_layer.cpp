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
  if (id <= 0) fatal("ERROR - The advection-dispersion check layer _ad_check is not open.");
  gis::MifRecord& m = gis::gis_layer_table()[id].mif;
  m.style1 = "    Pen (1,2,0)";
  m.style2 = "    Brush (1,0,16777215)";
  gis::GisObject obj;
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
      gis::GisCoords& c = gis::gis_coords();
      int v = 0;
      for (const auto& [p, q] : {std::pair{i, j}, {i, j - 1}, {i - 1, j - 1}, {i - 1, j}, {i, j}}) {
        ++v;
        c.x[static_cast<std::size_t>(v)] = k.origin_x + (q - 2) * k.cell_a - (p - 2) * k.cell_b;
        c.y[static_cast<std::size_t>(v)] = k.origin_y + (q - 2) * k.cell_b + (p - 2) * k.cell_a;
      }
      c.vertex_count = v;
      gis::gisWriteObject(id, obj);
      const int n = i - 2 + k.offset_i, mm = j - 2 + k.offset_j;
      std::string ref = core::edit_i(n, 6) + "," + core::edit_i(mm, 6);
      ref.erase(std::remove(ref.begin(), ref.end(), ' '), ref.end());
      const double init = k.conc != nullptr ? static_cast<double>(k.conc[e]) : 0.0;
      gis::gis_record_text() = core::edit_i(n, 6) + "," + core::edit_i(mm, 6) + ",\"" + ref + "\"," +
                               core::edit_i(k.code[e], 3) + "," + core::edit_f(-static_cast<double>(k.zc[e]), 12, 3) +
                               "," + core::edit_i(k.domain, 4) + "," + core::edit_f(init, 10, 3);
      gis::gisWriteRecord(id, obj);
    }
  if (k.domain == k.domain_count) gis::gisCloseLayer(id);
}

}  // namespace kivran::ad
