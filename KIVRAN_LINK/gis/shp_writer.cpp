/*
 * Turns one object into a .shp record and its matching .shx entry. The shape type and content
 * length are settled first, because both files store the length ahead of the data; the bytes are
 * then gathered in two strings and written at the end. The file set carries the record count, next
 * offset, file length and bounding box from call to call, so objects must be passed in file order.
 */
#include "gis/shp_writer.h"

#include <algorithm>
#include <array>
#include <limits>

#include "gis/shp_binary_io.h"

namespace kivran::gis {

void shpWriteObject(GisObject& obj, ShpFileGroup& set) {
  const GisCoords& c = gis_coords();
  const int n = std::clamp(c.vertex_count, 0, kMaxGisVertices);
  const int np = std::clamp(obj.nr, 0, kMaxObjectParts);
  ++set.n_shapes;
  obj.coords_read = false;

  int type = 0;
  int content = 0;  // 16-bit words
  if (obj.is_point) {
    type = 1;
    content = 10;
  } else if (obj.is_multipoint) {
    type = 8;
    content = (40 + 16 * n) / 2;
  } else if (obj.is_line || obj.is_pline || obj.is_pline_multiple) {
    type = 3;
    // The 44 bytes are type 4, box 32 and two counts of 4; each part start adds 4 and each point
    // 16. One part with 5 points gives (44 + 4 + 80) / 2 = 64 words. The length must match what is
    // appended below, or readers lose the next record.
    content = (44 + 4 * np + 16 * n) / 2;
  } else if (obj.is_region) {
    type = 5;
    content = (44 + 4 * np + 16 * n) / 2;
  } else if (obj.is_none) {
    type = 0;
    content = 2;
  } else {
    gis_fatal("ERROR 0350 - Trying to write a SHP object that is not yet supported." +
              support_request());
  }
  set.record_shape_type = type;

  std::string rec;
  bin::put_be32(rec, set.n_shapes);
  bin::put_be32(rec, content);
  bin::put_le32(rec, type);
  std::string idx;
  bin::put_be32(idx, set.next_offset);
  bin::put_be32(idx, content);
  // Offsets and lengths are in 16-bit words, and the 4 words of the record header are added to the
  // content: a point moves both on by 14. The index entry above must take the offset before this
  // step.
  set.next_offset += content + 4;
  set.file_length += content + 4;
  obj.coords_read = true;

  auto grow = [&set](double xmin, double ymin, double xmax, double ymax) {
    set.box[0] = std::min(set.box[0], xmin);
    set.box[1] = std::min(set.box[1], ymin);
    set.box[2] = std::max(set.box[2], xmax);
    set.box[3] = std::max(set.box[3], ymax);
  };
  // Appends the box of the object's n vertices and also returns it, so that grow can widen the
  // set's box without a second pass.
  auto object_box = [&c, n](std::string& out) {
    constexpr double big = std::numeric_limits<double>::max();
    double b[4] = {big, big, -big, -big};
    for (int j = 1; j <= n; ++j) {
      b[0] = std::min(b[0], c.x[static_cast<std::size_t>(j)]);
      b[1] = std::min(b[1], c.y[static_cast<std::size_t>(j)]);
      b[2] = std::max(b[2], c.x[static_cast<std::size_t>(j)]);
      b[3] = std::max(b[3], c.y[static_cast<std::size_t>(j)]);
    }
    for (double v : b) bin::put_le64f(out, v);
    return std::array<double, 4>{b[0], b[1], b[2], b[3]};
  };
  auto points = [&c, n](std::string& out) {
    for (int j = 1; j <= n; ++j) {
      bin::put_le64f(out, c.x[static_cast<std::size_t>(j)]);
      bin::put_le64f(out, c.y[static_cast<std::size_t>(j)]);
    }
  };

  if (type == 1) {
    bin::put_le64f(rec, c.x[1]);
    bin::put_le64f(rec, c.y[1]);
    grow(c.x[1], c.y[1], c.x[1], c.y[1]);
  } else if (type == 8) {
    const auto b = object_box(rec);
    bin::put_le32(rec, n);
    points(rec);
    grow(b[0], b[1], b[2], b[3]);
  } else if (type == 3 || type == 5) {
    const auto b = object_box(rec);
    bin::put_le32(rec, np);
    bin::put_le32(rec, n);
    // ir holds 1-based first vertices, whereas the file counts points from 0, so a part starting
    // at vertex 6 is stored as 5.
    for (int k = 1; k <= np; ++k) bin::put_le32(rec, obj.ir[static_cast<std::size_t>(k)] - 1);
    points(rec);
    grow(b[0], b[1], b[2], b[3]);
  }
  if (!bin::write_all(set.shp_unit, rec) || !bin::write_all(set.shx_be_unit, idx))
    gis_fatal("ERROR 0439 - Writing .shp file object coordinates.");
}

}  // namespace kivran::gis
