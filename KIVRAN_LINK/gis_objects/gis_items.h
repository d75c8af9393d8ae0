#pragma once
// One object of a GIS layer as read: its kind, every vertex of every section, its first
// section's centre and its attribute record (raw and split into items). The layer walk
// (read_next_object.h, NextObjectCall::item) hands objects on so to the readers that choose
// their own cells, locations or levels from them.

#include <cstddef>
#include <string>
#include <vector>

#include "core/messages.h"
#include "gis_objects/read_record_items.h"
#include "kivran/real.h"

namespace kivran::gis_objects {

struct GisItem {
  bool point = false, line = false, region = false, other = false;
  bool multi_line = false;  // a line of several sections (also `line`)
  bool multi_point = false;  // points, one a section (also `other`: few readers take them)
  // The sections' vertices one after the other; parts and ends the 1-based first and last
  // vertex of each section that has any, and a region's rings as read (the last vertex of
  // each).
  std::vector<double> x, y;
  std::vector<int> parts, ends;
  std::vector<int> ring_ends;
  // Each section's centre, one for each entry of `parts`.
  std::vector<double> part_cx, part_cy;
  // The first section's vertex count and centre (a region's reference point).
  int first_ring = 0;
  double cx = core::kNoLocation, cy = core::kNoLocation;
  std::string type_name;
  std::string record;                   // the attribute record as read
  std::vector<std::string> attributes;  // its quoted-list items
  bool record_read = false;
};

// Attribute k as a real (a blank one reads 0; false when missing or no number) or as text of
// at most `width` characters.
bool attribute_real(const GisItem& o, std::size_t k, real& v);
std::string attribute_text(const GisItem& o, std::size_t k, std::size_t width);

// A 2d_bc object's attribute record.
struct BcRecord {
  std::string type;   // 2
  std::string flags;  // 3
  std::string name;   // 100
  double f = 0, d = 0, td = 0, a = 0, b = 0;
};

// Fills `r` afresh from the object's record, items in order: kMissing when the record ends
// before the last item, kBadValue when an item is no number (the items after it stay 0).
RecordItems::Status read_bc_record(const GisItem& o, BcRecord& r);

}  // namespace kivran::gis_objects
