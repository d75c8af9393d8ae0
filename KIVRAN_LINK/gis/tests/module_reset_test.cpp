// The reset that runs before every test: what a test leaves open is closed, and the layer
// and unit tables start again as at load, so the next test opens its first layer as id 1.

#include "core/units.h"
#include "gis/gis_open.h"
#include "gis_test_support.h"
#include "kivran/module_reset.h"

namespace kivran::testing {
namespace {

TEST_F(GisTest, ResetOfAllModulesClosesTheLayersAndUnitsATestLeftOpen) {
  const int id = gis::OpenGIS(path("left.mif"), "P", "O ", false);
  gis::gis_field_schema().add("Name", "Char(10)");
  gis::gisWriteHeader(id);
  set_coords({{1, 2}});
  write_object(id, make_object(&gis::GisObject::is_point), "\"a\"");
  const int mif_unit = gis::gis_layer_table()[id].mif.mif_unit;
  ASSERT_NE(core::unit_file(mif_unit), nullptr);
  int other = 0;
  core::open_unit(other, "O ", path("other.txt"), 1);
  core::write_unit_line(other, "kept");

  kivran::reset_all_modules();
  core::console_streams().out = &out_;

  EXPECT_EQ(core::unit_file(mif_unit), nullptr);
  EXPECT_EQ(core::unit_file(other), nullptr);
  EXPECT_FALSE(gis::gis_layer_table()[id].open);
  EXPECT_EQ(gis::gis_layer_table()[id].kind, gis::kKindNone);
  // Closed, not dropped: what was written is in the files.
  EXPECT_NE(read_text(path("left.mif")).find("Point"), std::string::npos);
  EXPECT_EQ(read_text(path("other.txt")), "kept\n");
  // The tables number from their start again.
  int again = 0;
  core::open_unit(again, "O ", path("again.txt"), 1);
  EXPECT_EQ(again, mif_unit);
  EXPECT_EQ(gis::OpenGIS(path("next.mif"), "P", "O ", false), id);
}

}  // namespace
}  // namespace kivran::testing
