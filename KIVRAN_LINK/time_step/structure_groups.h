#pragma once
// Plot-output items tied to what they report on: which flow constriction each cell side of
// a QS line belongs to, the QS line's structure-group record (its HU and HD items and the
// structure groups whose lines it crosses), the reporting lines and regions that items
// refer to, and the names of the reporting locations in the time-series netCDF file.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "core/uniform_faces.h"

namespace kivran::time_step {

inline constexpr int kMaxStructureLinks = 10;
inline constexpr real kNoFaceLevel = real(99998);  // at or above: no level at the face

// Plot-output items of a domain, item n at index n - 1.
struct PoItems {
  std::vector<std::int32_t> object;  // signed; |object| is the item's geometric object
  std::vector<std::int32_t> ipo2;    // QS line: its group record; reporting items: -record
  std::vector<std::int32_t> type;
  std::vector<std::string> name;
  std::size_t size() const { return type.size(); }
};

struct CellSideEntry {
  std::int32_t i = 0, j = 0;
  std::int32_t face = 0;  // 1 the cell's U face, 2 its V face
  std::int32_t link = 0;  // 0 none, -1 a level already at the face, else a constriction side entry
};

// A geometric object: `sides` holds every slot (used ones first), x and y its vertices.
struct PoObject {
  std::int32_t side_count = 0;
  std::vector<CellSideEntry> sides;
  std::vector<double> x, y;
};

// The flow-constriction side list, entry f at index f - 1.
struct ConstrictionSides {
  std::vector<std::int32_t> type, i, j;
};

// The U-face and V-face constriction level grids of the domain (np x mp, i fastest).
struct FaceLevels {
  std::span<const real> u, v;
  std::int32_t np = 0;
  // A domain without constrictions keeps no level grid: no face has a level.
  real at(std::span<const real> g, std::int32_t i, std::int32_t j) const {
    return core::face_value(g, static_cast<std::size_t>((j - 1) * np + (i - 1)), core::kNoLid);
  }
};

// A record of the model's structure-flow table. A QS line's record lists the structure groups
// it crosses (+g or -g by the side the group's line starts on); a 1D structure group's lists
// its channels below the deck (links) and above it (above), and its structure line is its
// lead channel.
struct StructureGroupRecord {
  std::int32_t link_count = 0;
  std::array<std::int32_t, kMaxStructureLinks> links{};
  std::int32_t above_count = 0;
  std::array<std::int32_t, kMaxStructureLinks> above{};
  std::int32_t structure_line = 0;
  std::int32_t hu_item = -1, hd_item = -1;
  std::array<std::int32_t, 6> flow_fields{};
  std::array<double, 2> flow_values{};
  std::string name;
};

struct StructureLine {
  std::vector<double> x, y;
};

struct ReportingLocation {
  std::int32_t record = 0;   // second integer field: the record it names (signed)
  std::int32_t po_link = 0;  // 1 once a plot-output item refers to it
  std::string name;
};

struct ReportingLocations {
  std::vector<ReportingLocation> points, lines, regions;
};

// Where messages about a cell side are placed; the working domain's cell geometry unless a
// caller sets its own.
struct CellSideGeometry {
  double (*uface_x)(int i, int j) = nullptr;
  double (*uface_y)(int i, int j) = nullptr;
  double (*vface_x)(int i, int j) = nullptr;
  double (*vface_y)(int i, int j) = nullptr;
  std::string (*cell_text)(int i, int j) = nullptr;
};
CellSideGeometry working_domain_geometry();

struct StructureLinkInput {
  PoItems* items = nullptr;
  ConstrictionSides* constrictions = nullptr;
  FaceLevels levels;
  std::vector<PoObject>* objects = nullptr;             // object o at index o - 1
  std::vector<StructureGroupRecord>* groups = nullptr;  // record g at index g - 1
  const std::vector<StructureLine>* structure_lines = nullptr;
  ReportingLocations* locations = nullptr;
  CellSideGeometry geometry;
};

// One domain. Ends the run after all items when an HU or HD item is doubled.
void link_2d_structure_groups(StructureLinkInput& in);

// Writes a kind's names into the time-series netCDF file (variable name, names of 32).
using PutNames = void (*)(std::string_view variable, const std::vector<std::string>& names);
void write_rl_netcdf_names(const ReportingLocations& locations, PutNames put,
                           const std::array<std::string, 3>& variable_names);

}  // namespace kivran::time_step
