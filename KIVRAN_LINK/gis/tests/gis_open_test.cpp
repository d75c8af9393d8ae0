// Opening and closing layers: ids, file kinds, the sets an output shapefile layer gets,
// attribute-only layers, and the projection checks of input layers.

#include <filesystem>

#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "core/text.h"
#include "gis/mif_header.h"
#include "gis_test_support.h"

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;

class GisOpen : public GisTest {
 protected:
  void input_mif(const std::string& name, const std::string& coordsys) {
    write_text(path(name + ".mif"), "Version 300\n" + coordsys + "\nColumns 1\n  A Integer\nData\n");
    write_text(path(name + ".mid"), "");
  }
  void input_shp(const std::string& name, const std::string& prj) {
    int id = gis::OpenGIS(path(name + ".shp"), "P", "O ", false);
    gis::gis_field_schema().reset();
    gis::gis_field_schema().add("A", "Integer");
    gis::gisWriteHeader(id);
    gis::gisCloseLayer(id);
    for (const char* ext : {".shp", ".shx", ".dbf"})
      fs::rename(path(name + "_P" + ext), path(name + ext));
    if (!prj.empty()) write_text(path(name + ".prj"), prj + "\n");
  }
};

TEST_F(GisOpen, IdsAreTheLowestFreeSlotAndTheLimitIsAHundred) {
  std::vector<int> ids;
  for (int k = 1; k <= 100; ++k) {
    std::string name = "l";
    name += std::to_string(k);
    name += ".mif";
    ids.push_back(gis::OpenGIS(path(name), "", "O ", false));
  }
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), 100);
  int third = 3;
  gis::gisCloseLayer(third);
  EXPECT_EQ(third, 0);
  EXPECT_FALSE(gis::gis_layer_table()[3].open);
  EXPECT_EQ(gis::OpenGIS(path("again.mif"), "", "O ", false), 3);
  const std::string text = fatal([&] { gis::OpenGIS(path("extra.mif"), "", "O ", false); });
  EXPECT_NE(text.find("Opening GIS Layer: "), std::string::npos);
  EXPECT_NE(text.find("ERROR 0251 - Cannot have more than 100 GIS layers open at once."), std::string::npos);
  EXPECT_FALSE(fs::exists(path("extra.mif")));  // no file is touched
}

struct KindCase {
  const char* name;
  const char* file;
  const char* letters;
  const char* mode;
  bool attribute_only;
  int kind;         // expected kind of the slot
  int mif_shape;    // MapInfo shape type
  bool mif_unit;    // a .mif unit is open
  bool mid_unit;
  const char* sets; // shapefile sets opened, e.g. "23"
};

class GisOpenKinds : public GisOpen, public ::testing::WithParamInterface<KindCase> {};

TEST_P(GisOpenKinds, KindUnitsAndSets) {
  const KindCase& c = GetParam();
  write_text(path("in.csv"), "a,b\n");
  write_text(path("in.mid"), "1\n");
  input_shp("in", "");
  const int id = gis::OpenGIS(path(c.file), c.letters, c.mode, c.attribute_only);
  ASSERT_GT(id, 0);
  const gis::GisLayer& l = gis::gis_layer_table()[id];
  EXPECT_TRUE(l.open);
  EXPECT_EQ(l.kind, c.kind);
  EXPECT_EQ(l.file_name, path(c.file));
  if (c.kind == gis::kKindMapInfo) {
    EXPECT_EQ(l.mif.shape_type, c.mif_shape);
    EXPECT_EQ(l.mif.mif_unit > 0, c.mif_unit);
    EXPECT_EQ(l.mif.mid_unit > 0, c.mid_unit);
  } else {
    for (int s = 1; s <= 3; ++s) {
      const bool want = std::string(c.sets).find(char('0' + s)) != std::string::npos;
      EXPECT_EQ(l.shp[static_cast<std::size_t>(s)].shp_unit > 0, want) << "set " << s;
      EXPECT_EQ(l.dbf[static_cast<std::size_t>(s)].dbf_unit > 0, want || (c.attribute_only && s == 1)) << "set " << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GisOpenKinds,
    ::testing::Values(
        KindCase{"NoExtensionIsMapInfo", "out", "", "O ", false, 1, 0, true, true, ""},
        KindCase{"SingleLetterSetsShape", "out.mif", "p", "O ", false, 1, 1, true, true, ""},
        KindCase{"TwoLettersKeepShapeZero", "out.mif", "PL", "O ", false, 1, 0, true, true, ""},
        KindCase{"UpperCaseShp", "OUT.SHP", "LR", "O ", false, 2, 0, false, false, "23"},
        KindCase{"BlankLettersOpenNothing", "out.shp", "", "O ", false, 2, 0, false, false, ""},
        KindCase{"InputShapefile", "in.shp", "", "I ", false, 2, 0, false, false, "1"},
        KindCase{"CsvAttributeOnly", "in.csv", "", "I ", true, 1, 0, false, true, ""},
        KindCase{"MidAttributeOnly", "in.mid", "", "I ", true, 1, 0, false, true, ""},
        KindCase{"DbfAttributeOnly", "in.dbf", "", "I ", true, 2, 0, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GisOpen, OutputSetsAreNamedByTheirLetter) {
  int id = gis::OpenGIS(path("chk.shp"), "LR", "O ", false);
  EXPECT_EQ(gis::gis_layer_table()[id].shp[2].shape_type, 3);
  EXPECT_EQ(gis::gis_layer_table()[id].shp[3].shape_type, 5);
  EXPECT_EQ(gis::gis_layer_table()[id].shp[1].shape_type, 0);
  gis::gisCloseLayer(id);
  EXPECT_TRUE(fs::exists(path("chk_L.shp")));
  EXPECT_TRUE(fs::exists(path("chk_R.dbf")));
  EXPECT_FALSE(fs::exists(path("chk_P.shp")));
  EXPECT_FALSE(fs::exists(path("chk_L.prj")));  // no output projection text
}

struct OpenFault {
  const char* name;
  const char* file;
  const char* letters;
  const char* mode;
  bool attribute_only;
  const char* message;
};

class GisOpenFaults : public GisOpen, public ::testing::WithParamInterface<OpenFault> {};

TEST_P(GisOpenFaults, EndTheRun) {
  const OpenFault& c = GetParam();
  const std::string text = fatal([&] { gis::OpenGIS(path(c.file), c.letters, c.mode, c.attribute_only); });
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GisOpenFaults,
    ::testing::Values(
        OpenFault{"CsvWithoutAttributeOnly", "x.csv", "", "O ", false,
                  "ERROR 0252 - .csv is not a supported GIS file format."},
        OpenFault{"TabFile", "x.TAB", "", "O ", false, "ERROR 0252 - .tab is not a supported GIS file format."},
        OpenFault{"BadMode", "x.mif", "", "X ", false, "Should not be here [OpenGIS]"},
        OpenFault{"BadLetter", "x.shp", "PQ", "O ", false, "Should not be here [OpenshpFileType]"},
        OpenFault{"ShpInAttributeOnlyMode", "x.shp", "", "O ", true, "ERROR 0426 - .dbf file not specified."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GisOpen, CloseReportsAnIdBelowOne) {
  int id = 0;
  gis::gisCloseLayer(id);
  EXPECT_NE(out().find("SOFTWARE CHECK - Trying to close a GIS Layer that's not open."), std::string::npos);
  bool closed = true;
  gis::gisCloseAllLayers(closed);
  EXPECT_FALSE(closed);
  int a = gis::OpenGIS(path("a.mif"), "", "O ", false);
  input_mif("b", "");
  gis::OpenGIS(path("b.mif"), "", "I ", false);
  gis::gisCloseAllLayers(closed);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(gis::gis_layer_table()[a].open);
  EXPECT_NE(out().find(" Closing GIS Layer 2 ["), std::string::npos);
}

const std::string kCoordSys = "CoordSys Earth Projection 8, 33, \"m\", 147, 0, 0.9996, 500000, 10000000";

TEST_F(GisOpen, MapInfoProjectionCheck) {
  auto& s = gis::gis_settings();
  s.mi_projection_text = gis::mif_normalise_coordsys(kCoordSys + " Bounds (0, 0) (1, 1)");
  // Spacing, quotes and case never make a difference by themselves.
  input_mif("same", "coordsys  earth projection 8,33,'M',147,0,0.9996,500000,10000000 Bounds (0,0) (1,1)");
  int id = gis::OpenGIS(path("same.mif"), "", "I ", false);
  EXPECT_EQ(out().find("0305"), std::string::npos);
  gis::gisReadHeader(id);  // the check leaves the file at its start
  EXPECT_EQ(gis::gisNumberAttributes(id), 1);

  // Bounds differ: a warning when ignoring bounds is off and the check is a warning.
  input_mif("bounds", kCoordSys + " Bounds (5, 5) (9, 9)");
  s.projection_check_error = false;
  gis::OpenGIS(path("bounds.mif"), "", "I ", false);
  EXPECT_NE(out().find("WARNING 0305 - Projection of .mif file is different"), std::string::npos);
  s.projection_ignore_bounds = true;
  s.projection_check_error = true;
  gis::OpenGIS(path("bounds.mif"), "", "I ", false);  // passes
  // Output layers are never checked.
  gis::OpenGIS(path("bounds_out.mif"), "", "O ", false);

  input_mif("other", "CoordSys Earth Projection 8, 33, \"m\", 153, 0, 0.9996, 500000, 10000000");
  const std::string text = fatal([&] { gis::OpenGIS(path("other.mif"), "", "I ", false); });
  EXPECT_NE(text.find("ERROR 0305 - Projection of .mif file is different to that specified by the MI Projection == command."),
            std::string::npos);
}

const std::string kPrjA =
    "PROJCS[\"MGA55\",GEOGCS[\"GDA94\",DATUM[\"D\",SPHEROID[\"GRS\",6378137,298.257222101]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
    "PARAMETER[\"Central_Meridian\",147],PARAMETER[\"False_Easting\",500000],UNIT[\"Meter\",1]]";

TEST_F(GisOpen, ShapefileProjectionCheck) {
  auto& s = gis::gis_settings();
  s.shp_projection_text = core::str_upper(kPrjA);
  input_shp("same", kPrjA);
  input_shp("noprj", "");
  std::string reordered = kPrjA;
  reordered.replace(reordered.find("PARAMETER[\"Central_Meridian\",147],PARAMETER[\"False_Easting\",500000]"),
                    std::string("PARAMETER[\"Central_Meridian\",147],PARAMETER[\"False_Easting\",500000]").size(),
                    "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"Central_Meridian\",147.0]");
  input_shp("reordered", reordered);

  // SIMPLE: the upper-cased line against the text as stored.
  gis::OpenGIS(path("same.shp"), "", "I ", false);
  gis::OpenGIS(path("noprj.shp"), "", "I ", false);  // no .prj: no check at all
  EXPECT_EQ(out().find("0305"), std::string::npos);
  s.projection_check_error = false;
  gis::OpenGIS(path("reordered.shp"), "", "I ", false);
  EXPECT_NE(out().find("WARNING 0305 - Projection of .shp file is different"), std::string::npos);

  // PARSED: the order of the parameters does not matter.
  s.shp_projection_check_method = 2;
  gis::prjReadProjection(s.shp_projection_text, s.model_projection);
  core::message_counts().reset();
  gis::OpenGIS(path("reordered.shp"), "", "I ", false);
  EXPECT_EQ(core::message_counts().total_warnings, 0);

  write_text(path("same.prj"), "\n");
  s.projection_check_error = true;
  EXPECT_NE(fatal([&] { gis::OpenGIS(path("same.shp"), "", "I ", false); })
                .find("ERROR 0420 - Could not read projection line in .prj file."),
            std::string::npos);
}

TEST_F(GisOpen, OutputSetGetsAPrjWhenTheProjectionIsSet) {
  gis::gis_settings().output_projection_text = kPrjA;
  gis::gis_settings().gis_projection_text = kPrjA;
  int id = gis::OpenGIS(path("p.shp"), "P", "O ", false);
  gis::gis_field_schema().add("A", "Integer");
  gis::gisWriteHeader(id);
  gis::gisCloseLayer(id);
  EXPECT_EQ(read_text(path("p_P.prj")), kPrjA + "\n");
}

}  // namespace
}  // namespace kivran::testing
