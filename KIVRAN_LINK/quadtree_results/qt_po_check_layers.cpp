#include "quadtree_results/qt_po_check_layers.h"

#include <algorithm>
#include <string>

#include "cell_selection/fixed_format.h"
#include "cell_selection/po_regions.h"
#include "cell_selection/qt_mesh.h"
#include "cell_selection/qt_po_check.h"
#include "commands/pass2_records.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "quadtree_results/qt_po_locations.h"
#include "time_step/po_types.h"

namespace kivran::quadtree_results {

using cell_selection::QtPoObject;

void write_qt_check_regions(int /*log_unit*/) {
  const commands::PlotObjectLayers& layers = commands::plot_object_layers();
  const int ids[3] = {layers.point_layer, layers.line_layer, cell_selection::po_region_layer()};
  for (const QtPoObject& o : cell_selection::qt_model().po_objects) {
    std::string codes;
    bool any = false;
    for (int t : o.types) {
      std::string code(core::trim(time_step::po_type_code(t)));
      if (code.size() == 1) code += "_";
      codes += code;
      any = any || t > 0;
    }
    const int kind = std::clamp(o.geometry, 1, 3);
    const int id = ids[kind - 1];
    if (id <= 0 || !any || o.x.empty()) continue;
    gis::GisObject obj;
    set_location_object(o, obj);
    const std::string record = cell_selection::quoted(std::string(core::trim(o.name))) + ",\"2D\"," +
                               cell_selection::quoted(codes);
    gis::gisWriteObject(id, obj);
    gis::gis_record_text() = record;
    gis::gisWriteRecord(id, obj);
    if (core::UnitFile* f = core::unit_file(layers.list_unit))
      f->write_line(record + (kind == 1 ? ",\"P\"" : kind == 2 ? ",\"L\"" : ",\"R\""));
  }
}

void write_qt_po_checks(int log_unit) {
  write_qt_check_regions(log_unit);
  if (!control_passes::check_file_wanted("<PO>", 0)) return;
  if (cell_selection::qt_model().po_objects.empty()) return;
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const std::string ext(core::trim(fp.gis_output_extension));
  const std::string name = std::string(core::trim(fp.check_file_prefix)) + "_po_check" + ext;
  cell_selection::write_po_face_check(name, gis::gisCheckFileFormat(ext, false) == 1 ? 1 : 2);
}

}  // namespace kivran::quadtree_results
