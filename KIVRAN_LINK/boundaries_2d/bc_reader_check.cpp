// The boundary control reader's outputs for checking: the counter rows of the console and the
// log, and each boundary cell in the check layer.

#include <cmath>

#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_detail.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"

namespace kivran::boundaries_2d {

using reader_detail::itext;

// Builds the row by appending each counter right-aligned in 7 characters, in the same column order
// as bc_requested_row, so the two line up under one header. A kind added to one list must be added
// to the other at the same place. The kQtHx count has no column.
std::string bc_read_row(const BcReaderContext& c, const char* label) {
  std::string r = label;
  const auto& n = c.n;
  for (int v : {c.bc_id, c.nbc, n[kHT], n[kHS], n[kHQ], n[kQT], n[kQC], n[kVT], n[kVC], n[kWT], n[kST],
                n[kSH], n[kSX], n[kHX], n[kVG]})
    r += core::pad_left(itext(v), 7);
  return r;
}

std::string bc_requested_row(const BcReaderCall& call, const char* label) {
  const bd::SizingCounts& q = call.request;
  // Seven blanks stand under the bc_id column, which has no requested figure.
  std::string r = std::string(label) + std::string(7, ' ');
  // The nsx and nwp taken off here are added back in the first column, which therefore shows
  // nbc().
  const std::int64_t main = static_cast<std::int64_t>(q.nbc()) - q.nsx - q.nwp;
  for (std::int64_t v : {main + q.nsx + q.nwp, std::int64_t{q.nht}, std::int64_t{q.nhs}, std::int64_t{q.nhq},
                         std::int64_t{q.nqt}, std::int64_t{q.nqc}, std::int64_t{q.nvt}, std::int64_t{q.nvc},
                         std::int64_t{q.nwp}, std::int64_t{q.nst}, std::int64_t{q.nsh}, std::int64_t{q.nsx},
                         std::int64_t{q.nhx}, std::int64_t{q.nvgt}})
    r += core::pad_left(itext(v), 7);
  return r;
}

namespace reader_detail {

// Passes geometry and attributes through the shared GIS coordinate and record buffers, so each
// must be filled before its write call. Without a check layer it does nothing.
void Reader::write_check_cell(const Object& o, int i, int j) {
  const int id = x_.check_layer;
  if (id <= 0) return;
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  const std::string colour = core::pad_left(itext(o.colour), 8);
  layer.mif.style1 = "    Pen (2,2," + colour + ")";
  layer.mif.style2 = "    Brush (2," + colour + ")";
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  gis::GisCoords& xy = gis::gis_coords();
  xy.vertex_count = 5;
  const bd::SizingGrid& g = c_.grid;
  // Offsets are (i, j) pairs; the fifth repeats the first to close the ring.
  const double corners[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int k = 0; k < 5; ++k) {
    // Cell indices start at 1. With di = dj = 10 and angle 0, cell i = 2, j = 3 runs from (x0 +
    // 20, y0 + 10) to (x0 + 30, y0 + 20).
    const double u = (j - 1 + corners[k][1]) * g.dj, v = (i - 1 + corners[k][0]) * g.di;
    xy.x[static_cast<std::size_t>(k + 1)] = g.x0 + u * std::cos(g.angle) - v * std::sin(g.angle);
    xy.y[static_cast<std::size_t>(k + 1)] = g.y0 + u * std::sin(g.angle) + v * std::cos(g.angle);
  }
  gis::gisWriteObject(id, obj);
  auto quoted = [](std::string s) {
    // Doubles embedded quotes, a"b becoming a""b; stepping by 2 skips the pair, where 1 would find
    // the same quote endlessly.
    for (std::size_t p = s.find('"'); p != std::string::npos; p = s.find('"', p + 2)) s.insert(p, 1, '"');
    return "\"" + s + "\"";
  };
  // Flags lose only trailing blanks, so a leading blank still holds its character position.
  gis::gis_record_text() = quoted(o.stored) + "," + quoted(std::string(core::trim_right(o.flags))) + "," +
                           quoted(c_.domain_name) + "," + quoted(std::string(core::trim(o.description)));
  gis::gisWriteRecord(id, obj);
}

}  // namespace reader_detail

}  // namespace kivran::boundaries_2d
