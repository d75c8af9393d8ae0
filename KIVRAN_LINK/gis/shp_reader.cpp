/*
 * Decodes shapefile records in two steps that share the .shp file position. shp_object_type finds
 * the next record, through the .shx index or a running byte position, reads its type and counts
 * and sets the object's kind; shpReadObject then reads coordinates from where that stopped. The
 * unit must not be moved between the two, nor between the calls that fetch successive sections or
 * points of one object. Read failures and invalid counts end the run through gis_fatal.
 */
#include "gis/shp_reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "gis/mif_reader.h"
#include "gis/shp_binary_io.h"

namespace kivran::gis {

namespace {

constexpr int kHeaderBytes = 100;

// Reads n bytes of an object header (type, counts, part lists) or of its coordinates.
void read_or_fail(int unit, void* data, std::size_t n, bool coordinates) {
  // The coordinates flag only selects the error text. Code after a call can use the buffer
  // unchecked, because neither failure returns.
  const bin::ReadStatus st = bin::read_exact(unit, data, n);
  if (st == bin::ReadStatus::kOk) return;
  if (coordinates) {
    if (st == bin::ReadStatus::kEnd)
      gis_fatal("ERROR 0430 - End of .shp file encountered whilst reading object coordinates.");
    gis_fatal("ERROR 0429 - Reading .shp file object coordinates.");
  }
  if (st == bin::ReadStatus::kEnd)
    gis_fatal("ERROR 0425 - End of .shp file encountered whilst reading object type.");
  gis_fatal("ERROR 0424 - Reading .shp file object type.");
}

int read_le32(int unit, bool coordinates) {
  unsigned char b[4];
  read_or_fail(unit, b, 4, coordinates);
  return bin::get_le32(b);
}

void read_point(int unit, double& x, double& y) {
  unsigned char b[16];
  read_or_fail(unit, b, 16, true);
  x = bin::get_le64f(b);
  y = bin::get_le64f(b + 8);
}

[[noreturn]] void bad_parts(std::string_view why) {
  gis_fatal("ERROR 0429 - Reading .shp file object coordinates.", why);
}

// Reads np part starts into ir(1..np), ir(np+1) = total points, and checks that they index
// the record's points: the first part starts at 0 and each part holds at least one point.
void read_parts(GisObject& obj, int unit, int np, int total) {
  if (total < 0) bad_parts(cat({"Invalid number of points ", gis_int_text(total), " in .shp record."}));
  for (int k = 1; k <= np; ++k) obj.ir[static_cast<std::size_t>(k)] = read_le32(unit, true);
  // The total closes the list, so ir(k+1) - ir(k) is the point count of the last part too: starts
  // 0 and 5 with 9 points give parts of 5 and 4 points.
  obj.ir[static_cast<std::size_t>(np + 1)] = total;
  if (np >= 1 && obj.ir[1] != 0) bad_parts("First part of a .shp record does not start at point 0.");
  for (int k = 1; k <= np; ++k) {
    if (obj.ir[static_cast<std::size_t>(k + 1)] <= obj.ir[static_cast<std::size_t>(k)])
      bad_parts(cat({"Part ", gis_int_text(k), " of a .shp record has an invalid start index ",
                     gis_int_text(obj.ir[static_cast<std::size_t>(k)]), "."}));
  }
}

}  // namespace

ShpMainHeader shp_read_main_header(int unit) {
  ShpMainHeader h;
  unsigned char b[kHeaderBytes];
  // The seek makes the result independent of earlier reads on the unit.
  if (!bin::seek(unit, 0)) gis_fatal("ERROR 0427 - Reading .shp file header.");
  const bin::ReadStatus st = bin::read_exact(unit, b, kHeaderBytes);
  if (st == bin::ReadStatus::kEnd) gis_fatal("ERROR 0428 - End of .shp file encountered whilst reading header.");
  if (st != bin::ReadStatus::kOk) gis_fatal("ERROR 0427 - Reading .shp file header.");
  // File code and length are big-endian, while the version, shape type and box that follow are
  // little-endian.
  h.file_code = bin::get_be32(b);
  h.file_length = bin::get_be32(b + 24);
  h.version = bin::get_le32(b + 28);
  h.shape_type = bin::get_le32(b + 32);
  for (int i = 0; i < 4; ++i) h.box[static_cast<std::size_t>(i)] = bin::get_le64f(b + 36 + 8 * i);
  return h;
}

// Kind flags are only set to true here, so obj must arrive with them cleared. How far the record
// is read depends on the type: a polyline's part list is taken in now, whereas a region stops
// after its part count and leaves the point count and part list to shpReadObject.
void shp_object_type(GisLayer& layer, GisObject& obj) {
  ShpFileGroup& set = layer.shp[1];
  const int shp = set.shp_unit;
  unsigned char head[12];
  if (set.indexed) {
    unsigned char entry[8];
    read_or_fail(set.shx_be_unit, entry, 8, false);
    // Index offsets count 16-bit words, so an entry of 50 means byte 100, the first byte after the
    // main header. Anything smaller would point into that header and is refused.
    const long offset = 2L * bin::get_be32(entry);
    if (offset < kHeaderBytes || !bin::seek(shp, offset))
      gis_fatal("ERROR 0424 - Reading .shp file object type.",
                cat({"Invalid record offset ", gis_int_text(static_cast<int>(offset / 2)), " in .shx file."}));
    read_or_fail(shp, head, 12, false);
    // With an index, the .shx file decides when the layer is finished, since one entry is consumed
    // per object and the .shp records may lie in any order.
    layer.end_of_data = unit_at_end(set.shx_be_unit);
  } else {
    // A position still inside the main header, such as 0 before the first object, is moved to the
    // first record.
    if (set.read_position < kHeaderBytes) set.read_position = kHeaderBytes;
    if (!bin::seek(shp, set.read_position)) gis_fatal("ERROR 0424 - Reading .shp file object type.");
    read_or_fail(shp, head, 12, false);
    const int content = bin::get_be32(head + 4);
    // The content length includes the 4-byte shape type, so a valid record has at least 2 words.
    // The check also guarantees that the position below moves forward.
    if (content < 2)
      gis_fatal("ERROR 0424 - Reading .shp file object type.",
                cat({"Invalid record length ", gis_int_text(content), " in .shp file."}));
    // The 8-byte record header is not part of the content length: a point record of 10 words at
    // byte 100 puts the next record at 100 + 8 + 20 = 128. Advancing by the stated length means
    // the next object is found even if this one's coordinates are never read.
    set.read_position += 8 + 2 * content;
    layer.end_of_data = set.read_position >= bin::size(shp);
  }
  const int type = bin::get_le32(head + 8);
  set.record_shape_type = type;
  obj.nr = 0;
  unsigned char box[32];
  switch (type) {
    case 0:
      obj.is_none = true;
      break;
    case 1:
      obj.is_point = true;
      break;
    case 3: {
      // The record's bounding box is not used, but it has to be read to bring the file to the
      // counts behind it.
      read_or_fail(shp, box, 32, false);
      const int np = read_le32(shp, false);
      const int npoints = read_le32(shp, false);
      if (np > kMaxShpParts)
        gis_fatal(cat({"ERROR 0421 - Exceeded maximum number of parts in a .shp polyline.  Limit is ",
                       gis_int_text(kMaxObjectParts)}));
      if (np < 0) bad_parts(cat({"Invalid number of parts ", gis_int_text(np), " in .shp record."}));
      read_parts(obj, shp, np, npoints);
      // For a polyline n_sections is the number of parts and nr, set to 0 above, counts those
      // already delivered by shpReadObject.
      obj.n_sections = np;
      obj.is_pline = np == 1;
      obj.is_pline_multiple = np >= 2;
      break;
    }
    case 5: {
      read_or_fail(shp, box, 32, false);
      const int np = read_le32(shp, false);
      if (np > kMaxShpParts)
        gis_fatal(cat({"ERROR 0422 - Exceeded maximum number of regions within a .shp region.  Limit is ",
                       gis_int_text(kMaxObjectParts)}));
      if (np < 0) bad_parts(cat({"Invalid number of parts ", gis_int_text(np), " in .shp record."}));
      obj.is_region = true;
      // For a region nr carries the ring count over to shpReadObject, which needs it to read the
      // part list.
      obj.nr = np;
      break;
    }
    case 8: {
      read_or_fail(shp, box, 32, false);
      const int npoints = read_le32(shp, false);
      if (npoints < 0) bad_parts(cat({"Invalid number of points ", gis_int_text(npoints), " in .shp record."}));
      obj.is_multipoint = true;
      // Every point of a multipoint is a section of its own, as shpReadObject delivers one point
      // per call.
      obj.n_sections = npoints;
      break;
    }
    default:
      if (type >= 0 && type <= 32)
        gis_fatal(cat({"ERROR 0423 - Unsupported .shp object type ", shape_type_name(type), " [",
                       gis_int_text(type), "]."}));
      gis_fatal(cat({"ERROR 0423 - Invalid .shp object type encountered [shpType = ", gis_int_text(type), "]."}));
  }
  obj.type_name = shape_type_name(type);
}

// A point or multipoint call delivers one point, a polyline call one part, and a region call all
// rings together. An object without geometry returns false and leaves n_points and coords_read =
// false as the result. With read_coords false, polylines and regions are still read through to
// keep the file position right, but their points overwrite each other in slot 1.
bool shpReadObject(GisLayer& layer, GisObject& obj, std::span<double> x, std::span<double> y,
                   int max_points, int& n_points, bool read_coords) {
  const int shp = layer.shp[1].shp_unit;
  // The smallest of the three limits holds for both arrays, so put can check a single bound.
  const int cap = std::min<int>({max_points, static_cast<int>(x.size()), static_cast<int>(y.size())});
  auto put = [&](int k, double vx, double vy) {
    if (k < 1 || k > cap) too_many_vertices(true, k, cap);
    core::at1(x, k) = vx;
    core::at1(y, k) = vy;
  };
  obj.coords_read = false;
  double px = 0.0;
  double py = 0.0;
  if (obj.is_point || obj.is_multipoint) {
    read_point(shp, px, py);
    put(1, px, py);
    n_points = 1;
  } else if (obj.is_none) {
    return false;
  } else if (obj.is_pline || obj.is_pline_multiple) {
    if (obj.nr >= obj.n_sections) gis_internal_error("[shpReadObject]");
    ++obj.nr;
    // nr was just raised, so it is the 1-based number of this part, and its points are the next
    // ones in the file because parts are read in order.
    const int count = obj.ir[static_cast<std::size_t>(obj.nr + 1)] - obj.ir[static_cast<std::size_t>(obj.nr)];
    if (read_coords && count > cap) too_many_vertices(true, count, cap);
    for (int j = 1; j <= count; ++j) {
      read_point(shp, px, py);
      put(read_coords ? j : 1, px, py);
    }
    n_points = count;
  } else if (obj.is_region) {
    const int np = obj.nr;
    const int npoints = read_le32(shp, true);
    read_parts(obj, shp, np, npoints);
    if (read_coords) {
      // Each ring takes one vertex more than the file holds, so two rings with 9 points together
      // need 11 slots. Testing this first ends the run before any coordinate is stored.
      if (static_cast<long>(npoints) + np > cap) too_many_vertices(true, npoints + np, cap);
      int next = 1;
      for (int k = 1; k <= np; ++k) {
        const int count = obj.ir[static_cast<std::size_t>(k + 1)] - obj.ir[static_cast<std::size_t>(k)];
        const int first = next;
        for (int j = 0; j < count; ++j) {
          read_point(shp, px, py);
          put(first + j, px, py);
        }
        // The extra vertex repeats the ring's second point. The last point of a closed ring equals
        // its first, so this is the next vertex round the ring; a ring of one point repeats that
        // point.
        const int second = count >= 2 ? first + 1 : first;
        put(first + count, core::at1(x, second), core::at1(y, second));
        next = first + count + 1;
      }
      // ir(k) becomes the last vertex of ring k in the delivered layout.
      int end = 0;
      // Going upwards matters, as ir(k+1) must still hold its part start when ring k is counted.
      // Rings of 5 and 4 points give ir(1) = 5 and ir(2) = 9 + 1 = 10, where the 1 is the extra
      // vertex of the first ring in slot 6.
      for (int k = 1; k <= np; ++k) {
        const int count = obj.ir[static_cast<std::size_t>(k + 1)] - obj.ir[static_cast<std::size_t>(k)];
        end += count;
        obj.ir[static_cast<std::size_t>(k)] = end + (k - 1);
      }
      n_points = npoints + np;
    } else {
      for (int j = 1; j <= npoints; ++j) {
        read_point(shp, px, py);
        put(1, px, py);
      }
      n_points = npoints;
    }
  } else {
    gis_internal_error("[shpReadObject]");
  }
  obj.coords_read = true;
  const ShpFileGroup& set = layer.shp[1];
  // Without an index, the end was already worked out from the record length; this can only turn
  // the flag on, never off.
  if (!set.indexed) layer.end_of_data = layer.end_of_data || set.read_position >= bin::size(shp);
  return true;
}

}  // namespace kivran::gis
