/*
 * Turns single records into object fields under two sets of reader rules and compares the outcomes
 * side by side. Both readers get the same record and the same default type, so a difference in
 * class comes from the rules alone. Type, name and flags go in with stray blanks or in lower case
 * to show that they are normalised before they are classed.
 */
#include <gtest/gtest.h>

#include <string>

#include "boundaries_2d/bc_object_fields.h"

namespace kivran::boundaries_2d {
namespace {

namespace bd = boundary_database;

// One record read under the grid's and the mesh's rules: the type class each gives, whether
// BLANK TYPE ("HT") was taken, and the QT line with its a.
TEST(BcObjectFields, EachReaderClassesTheSameRecordByItsOwnRules) {
  struct Case {
    const char* type;
    const char* flags;
    double a;
    BcTypeClass grid, mesh;
    const char* grid_type;  // the type the grid reads (BLANK TYPE taken for a blank)
    bool qt_line;
    // The a expected back from the mesh's reading. For QT without flags 0.5 comes back as 5, while
    // flag A keeps 0.5 and ends the line treatment; with flag S a value of 2 stays 2.
    double a_read;
  } cases[] = {
      {"ht", "", 0, BcTypeClass::kBoundary, BcTypeClass::kBoundary, "HT", false, 0},
      {" cn", "", 0, BcTypeClass::kConnection, BcTypeClass::kConnection, "CN", false, 0},
      {"EC", "", 0, BcTypeClass::kConnection, BcTypeClass::kConnection, "EC", false, 0},
      {"SC", "", 0, BcTypeClass::kMarker, BcTypeClass::kRefused, "SC", false, 0},
      {"VG", "", 0, BcTypeClass::kBoundary, BcTypeClass::kRefused, "VG", false, 0},
      {"ZP", "", 0, BcTypeClass::kMarker, BcTypeClass::kMarker, "ZP", false, 0},
      {"2D", "", 0, BcTypeClass::kBoundary, BcTypeClass::kMarker, "2D", false, 0},
      {"", "", 0, BcTypeClass::kBoundary, BcTypeClass::kMarker, "HT", false, 0},
      {"QT", "", 0.5, BcTypeClass::kBoundary, BcTypeClass::kBoundary, "QT", true, 5},
      {"qt", " a ", 0.5, BcTypeClass::kBoundary, BcTypeClass::kBoundary, "QT", false, 0.5},
      {"QT", "S", 2, BcTypeClass::kBoundary, BcTypeClass::kBoundary, "QT", true, 2},
  };
  for (const Case& k : cases) {
    gis_objects::BcRecord r;
    r.type = k.type;
    r.flags = k.flags;
    r.name = "  Creek  ";
    r.a = k.a;
    const BcObjectFields grid = bc_object_fields(r, bd::kGridReaderRules, " HT ");
    const BcObjectFields mesh = bc_object_fields(r, bd::kMeshReaderRules, " HT ");
    EXPECT_EQ(grid.type_class, k.grid) << k.type;
    EXPECT_EQ(mesh.type_class, k.mesh) << k.type;
    EXPECT_EQ(grid.type, k.grid_type) << k.type;
    // An empty type takes the default only under the grid's rules and so becomes an HT boundary;
    // the mesh leaves the default alone and classes the same record as a marker.
    EXPECT_EQ(grid.blank_type_used, std::string(k.type).empty()) << k.type;
    EXPECT_FALSE(mesh.blank_type_used) << k.type;
    EXPECT_EQ(grid.qt_line, k.qt_line) << k.type << k.flags;
    EXPECT_EQ(mesh.qt_line, k.qt_line) << k.type << k.flags;
    EXPECT_DOUBLE_EQ(mesh.a, k.a_read) << k.type << k.flags;
    EXPECT_EQ(mesh.name, "Creek");
  }
}

}  // namespace
}  // namespace kivran::boundaries_2d
