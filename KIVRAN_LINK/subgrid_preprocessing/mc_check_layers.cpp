/*
 * Writes one point with its attributes for each sample on the wanted u and v faces of a working
 * grid. write_sgs_mat_uvpt_check runs open, write and close for a single grid, while a quadtree
 * caller can repeat the write step for each level between one open and one close. The layer id
 * returned on opening ties the steps together. The fields declared on opening must stay in the
 * same order as the values composed for each record.
 */
#include "subgrid_preprocessing/mc_check_layers.h"

#include <algorithm>

#include "cell_selection/fixed_format.h"
#include "commands/control_settings.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gridded_inputs/gridded_common.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;
using cell_selection::f_field;
using cell_selection::i_field;
using cell_selection::Record;

int open_sgs_mat_uvpt_check(const std::string& path) {
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  // Fields left by another layer are dropped first, and the new list must be complete before the
  // header is written.
  schema.reset();
  schema.add("n", "Integer");
  schema.add("m", "Integer");
  schema.add("Type", "Char", 1);
  schema.add("sgs_position", "Integer");
  schema.add("mat_id", "Integer");
  schema.add("z", "Float");
  const int id = gis::OpenGIS(path, "P", "O ", false);
  gis::gisWriteHeader(id);
  return id;
}

void write_sgs_mat_uvpt_faces(int log_unit, int id, const FaceWanted& wanted) {
  const auto both = [&](const std::string& t) { core::write_console_and_log(log_unit, t); };
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_point = true;
  const gc::Domain2D& d = gc::domain_2d();
  sg::SgsSampleStore& s = sg::sgs_state().c_store;
  struct Kind {
    int kind;
    const char* title;
    const char* symbol;
    const char* letter;
  };
  const Kind kinds[2] = {{sg::kUFace, "Writing U Face Data...", "    Symbol (35,4240352,9,\"MapInfo Symbols\",0,0)", "U"},
                         {sg::kVFace, "Writing V Face Data...", "    Symbol (35,16576,9,\"MapInfo Symbols\",0,0)", "V"}};
  both("Creating Check file for SGS face materials and elevations.");
  for (const Kind& k : kinds) {
    both(k.title);
    // The style is set on the layer before each kind's points, which gives u and v faces different
    // symbols.
    gis::MifRecord& mif = gis::gis_layer_table()[id].mif;
    mif.style1 = k.symbol;
    mif.style2 = "";
    sg::SgsSampleTable& t = s.of(k.kind);
    // The grid has two border cells on each side. Starting at 2 takes in the faces between the
    // last border cell and the first inner cell, 3, which lie on the domain's edge.
    const int last_r = d.nx - 2, last_c = d.ny - 2;
    for (int r = 2; r <= last_r; ++r) {
      if ((last_r - r) % 100 == 0) gridded_inputs::console_countdown(last_r - r);
      for (int c = 2; c <= last_c; ++c) {
        if (!wanted(k.kind, r, c)) continue;
        if (!t.contains(r, c)) continue;
        const sg::SgsSampleRecord& rec = t.at(r, c);
        const int n = std::min<int>(rec.n, static_cast<int>(rec.zsgs.size()));
        for (int q = 1; q <= n; ++q) {
          // Samples spread evenly from one end of the face to the other: five give 0, 0.25, 0.5,
          // 0.75 and 1, and a single one sits at the middle.
          const double along = n > 1 ? static_cast<double>(q - 1) / (n - 1) : 0.5;
          gis::GisCoords& xy = gis::gis_coords();
          if (k.kind == sg::kUFace)
            d.position(r - 3 + along, c - 2, xy.x[1], xy.y[1]);
          else
            d.position(r - 2, c - 3 + along, xy.x[1], xy.y[1]);
          xy.vertex_count = 1;
          gis::gisWriteObject(id, obj);
          // A sample without a stored material is written with id 0 rather than left out.
          const int mat = static_cast<std::size_t>(q) <= rec.mat_id.size() ? rec.mat_id[static_cast<std::size_t>(q - 1)] : 0;
          Record text;
          // Taking off 2 removes the border cells, and the offset shifts the index to the full
          // domain: with offset 0, padded row 3 is written as 1.
          text << i_field(r + d.offset_i - 2, 6) << i_field(c + d.offset_j - 2, 6) << core::quoted(k.letter)
               << i_field(q, 4) << i_field(mat, 6) << f_field(rec.zsgs[static_cast<std::size_t>(q - 1)], 12, 3);
          gis::gis_record_text() = text.text;
          gis::gisWriteRecord(id, obj);
        }
      }
    }
    core::console_line();
  }
}

void close_sgs_mat_uvpt_check(int id) { gis::gisCloseLayer(id); }

void write_sgs_mat_uvpt_check(int log_unit, const std::string& path, const gc::IntGrid& code) {
  const commands::ExtrasSettings& ex = commands::control_settings().extras;
  if (!ex.sgs || !ex.sgs_material) return;
  const auto active = [&](int i, int j) { return code.contains(i, j) && code(i, j) != 0; };
  const int id = open_sgs_mat_uvpt_check(path);
  // A face next to an active cell: the cell above (u) or to the right (v) across it.
  write_sgs_mat_uvpt_faces(log_unit, id, [&](int kind, int r, int c) {
    // A u face (r, c) lies between cells (r, c) and (r, c + 1), a v face between (r, c) and (r +
    // 1, c). A non-zero code on either side is enough, negative codes included.
    const int di = kind == sg::kUFace ? 0 : 1, dj = kind == sg::kUFace ? 1 : 0;
    return active(r, c) || active(r + di, c + dj);
  });
  close_sgs_mat_uvpt_check(id);
}

}  // namespace kivran::subgrid_preprocessing
