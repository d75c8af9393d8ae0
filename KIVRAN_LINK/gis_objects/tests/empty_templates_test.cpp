// The sets of empty template layers, in MapInfo and shapefile form, and the names of the
// layers of the input kinds.

#include <algorithm>
#include <filesystem>

#include "gis_objects/empty_templates.h"
#include "gis_objects/object_records.h"
#include "gisobj_test_support.h"

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no defined order, so the names are sorted; the callers rely on that for
// binary_search and for comparing whole lists. The extension must match exactly, dot and case
// included, and subfolders are not entered.
std::vector<std::string> files_with(const fs::path& dir, const std::string& ext) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The name is the prefix, an underscore, the kind code in lower case, the suffix and the
// extension. The cases also pin the kinds that depart from this pattern.
TEST(InputLayerFileName, KindCodeSuffixAndPrefix) {
  using gis_objects::input_layer_file_name;
  EXPECT_EQ(input_layer_file_name("PO", "C:\\tpl\\2d", "_empty", ".mif"), "C:\\tpl\\2d_po_empty.mif");
  // Underscores in the code are kept: z__ followed by _empty gives three in a row.
  EXPECT_EQ(input_layer_file_name("Z__", "t/2d", "_empty", ".mif"), "t/2d_z___empty.mif");
  // The _PTS ending of the code is dropped; the suffix brings its own _pts, so the name holds it
  // once.
  EXPECT_EQ(input_layer_file_name("LFCSH_PTS", "t/2d", "_empty_pts", ".shp"), "t/2d_lfcsh_empty_pts.shp");
  // For RL a prefix ending in 2d gets 0d instead. Trailing blanks do not hide that ending, and
  // they are gone from the result.
  EXPECT_EQ(input_layer_file_name("RL", "t/2d  ", "_empty", ".mif"), "t/0d_rl_empty.mif");
  EXPECT_EQ(input_layer_file_name("RL", "2d", "_empty", ".mif"), "0d_rl_empty.mif");
  EXPECT_EQ(input_layer_file_name("messages", "out/run", "", ".shp"), "out/run_messages.shp");
  EXPECT_EQ(input_layer_file_name("1D_TO_2D", "chk/run", "_check", ".mif"), "chk/run_1d_to_2d_check.mif");
}

TEST_F(GisObjTest, MapInfoTemplatesHoldHeadersOnly) {
  gis_objects::write_empty_gis_files(0, prefix("2d"), ".mif");
  const std::vector<std::string> mifs = files_with(dir_, ".mif");
  EXPECT_EQ(mifs.size(), 31u);
  EXPECT_EQ(files_with(dir_, ".mid").size(), 31u);
  for (const char* name : {"2d_po_empty.mif", "2d_z___empty.mif", "2d_lfcsh_empty_pts.mif",
                           "0d_rl_empty.mif", "2d_sa_tr_empty.mif", "2d_rec_empty.mif"})
    EXPECT_TRUE(std::binary_search(mifs.begin(), mifs.end(), name)) << name;
  EXPECT_EQ(mif_columns(path("2d_lfcsh_empty_pts.mif")).announced, 4);
  for (const std::string& m : mifs) {
    const std::vector<std::string> lines = read_lines(dir_ / m);
    // Two lines are needed before size() - 2 can serve as an index, so a shorter file must leave
    // the test here.
    ASSERT_GE(lines.size(), 2u);
    // Data followed only by a blank line means that the header is complete and no object was
    // written.
    EXPECT_EQ(lines[lines.size() - 2], "Data") << m;
    EXPECT_EQ(lines.back(), "") << m;
    EXPECT_EQ(read_text(dir_ / (m.substr(0, m.size() - 4) + ".mid")), "") << m;
  }
  EXPECT_NE(out().find("Writing empty 2D GIS files..."), std::string::npos);
  EXPECT_NE(out().find("...Finished writing empty 2D GIS files."), std::string::npos);
  // Entry 1 of the layer table must not be left open after the whole set is written.
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
  // The main object is left as the null object, the record as 101 empty values.
  EXPECT_TRUE(gis_objects::main_gis_object().is_none);
  // A hundred commas separate 101 values, so nothing but commas means that all of them are empty.
  EXPECT_EQ(gis::gis_record_text(), std::string(100, ','));
}

TEST_F(GisObjTest, ShapefileTemplatesHoldOneNullShapeAndOneEmptyRecord) {
  use_shapefiles();
  gis::gis_settings().output_projection_text = "LOCAL_CS[\"m\"]";
  gis::gis_settings().gis_projection_text = "LOCAL_CS[\"m\"]";
  gis_objects::write_empty_gis_files(0, prefix("2d"), ".shp");
  const std::vector<std::string> shps = files_with(dir_, ".shp");
  // A shapefile holds one geometry type, so a kind is split into _P, _L and _R files as it needs
  // them. That gives 57 files here against 31 MapInfo layers.
  EXPECT_EQ(shps.size(), 57u);
  EXPECT_EQ(files_with(dir_, ".dbf").size(), 57u);
  EXPECT_EQ(files_with(dir_, ".shx").size(), 57u);
  EXPECT_EQ(files_with(dir_, ".prj").size(), 57u);
  for (const char* name : {"2d_po_empty_P.shp", "2d_po_empty_L.shp", "2d_po_empty_R.shp",
                           "2d_lp_empty_L.shp", "2d_glo_empty_P.shp", "2d_lfcsh_empty_pts_P.shp",
                           "0d_rl_empty_R.shp"})
    EXPECT_TRUE(std::binary_search(shps.begin(), shps.end(), name)) << name;
  EXPECT_FALSE(std::binary_search(shps.begin(), shps.end(), "2d_lp_empty_P.shp"));
  for (const std::string& s : shps) {
    // One null shape: 100-byte header, 8-byte record header, 4-byte shape type 0.
    const std::string b = read_text(dir_ / s);
    // The size is 100 + 8 + 4 = 112, and the shape type starts at offset 108, just after the two
    // headers.
    ASSERT_EQ(b.size(), 112u) << s;
    EXPECT_EQ(b.substr(108, 4), std::string(4, '\0')) << s;
    const std::string dbf = read_text(dir_ / (s.substr(0, s.size() - 4) + ".dbf"));
    ASSERT_GT(dbf.size(), 8u);
    // Bytes 4 to 7 of a .dbf hold the record count with the low byte first, so a count of 1 shows
    // in byte 4.
    EXPECT_EQ(dbf[4], 1) << s;  // one record
  }
  // The byte checks above need no outside tool, so they have already run when the rest is skipped.
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  // What the outside reader makes of a sample.
  EXPECT_EQ(ogr_fields(path("2d_po_empty_R.shp")),
            (std::vector<std::string>{"Type: String (20.0)", "Label: String (30.0)",
                                      "Comment: String (250.0)"}));
  // A .dbf field name has room for 10 characters, which Catchment_ and Rain_Gauge fill.
  EXPECT_EQ(ogr_fields(path("2d_sa_rf_empty_R.shp")),
            (std::vector<std::string>{"Name: String (100.0)", "Catchment_: Real (16.5)",
                                      "Rain_Gauge: Real (16.5)", "IL: Real (16.5)", "CL: Real (16.5)"}));
  EXPECT_EQ(ogr_fields(path("2d_code_empty_R.shp")),
            (std::vector<std::string>{"Code: Integer (8.0)"}));
  EXPECT_EQ(ogr_fields(path("2d_lfcsh_empty_pts_P.shp")),
            (std::vector<std::string>{"Invert: Real (16.5)", "L1_Obvert: Real (16.5)",
                                      "L2_Depth: Real (16.5)", "L3_Depth: Real (16.5)"}));
  const std::vector<std::string> csv = ogr_csv(path("2d_bc_empty_L.shp"));
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_EQ(csv[0], "WKT,Type,Flags,Name,f,d,td,a,b");
  // Nine columns give eight commas; the WKT is empty too because the shape is null.
  EXPECT_EQ(csv[1], ",,,,,,,,");
}

TEST_F(GisObjTest, OneDTemplatesInBothForms) {
  gis_objects::write_empty_1d_gis_files(prefix("1d"), ".mif");
  const std::vector<std::string> mifs = files_with(dir_, ".mif");
  // The sort compares bytes, so the upper-case WLL comes before the lower-case names.
  EXPECT_EQ(mifs, (std::vector<std::string>{
                      "1d_WLL_empty.mif", "1d_bc_empty.mif", "1d_iwl_empty.mif", "1d_mh_empty.mif",
                      "1d_na_empty.mif", "1d_nd_empty.mif", "1d_nwk_empty.mif", "1d_nwkb_empty.mif",
                      "1d_nwke_empty.mif", "1d_pit_empty.mif", "1d_tab_empty.mif", "1d_xs_empty.mif"}));
  for (const std::string& m : mifs)
    EXPECT_EQ(read_text(dir_ / (m.substr(0, m.size() - 4) + ".mid")), "") << m;
  EXPECT_NE(out().find("...Finished writing empty 1D GIS files."), std::string::npos);

  use_shapefiles();
  const fs::path shp_dir = dir_ / "shp";
  fs::create_directories(shp_dir);
  // One file is expected for each geometry letter of a kind: 1+2+2+2+1+2+1+2+1+1+2+1 = 18.
  gis_objects::write_empty_1d_gis_files((shp_dir / "1d").string(), ".shp");
  // nd P, nwk PL, nwke PL, nwkb PL, mh P, bc PR, iwl P, tab PL, xs L, na P, WLL LR, pit P
  EXPECT_EQ(files_with(shp_dir, ".shp").size(), 18u);
  if (!have_program("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  const std::vector<std::string> csv = ogr_csv((shp_dir / "1d_nd_empty_P.shp").string());
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_EQ(csv[0], "WKT,ID,Type,Ignore,Bed_Level,ANA,Conn_1D_2D,Conn_Width,R1,R2,R3");
  EXPECT_EQ(csv[1], ",,,,,,,,,,");
  EXPECT_EQ(ogr_fields((shp_dir / "1d_WLL_empty_R.shp").string()),
            (std::vector<std::string>{"Dist_for_A: Real (16.5)"}));
}

}  // namespace
}  // namespace kivran::testing
