// 1D nodes, pits and manholes read from MapInfo and shapefile point layers written here, with
// the located messages read back from the messages layer by ogrinfo.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fatal_capture.h"
#include "kivran/real.h"
#include "structure_hydraulics/node_layers.h"
#include "structure_test.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;

// Writes small point layers, reads them into the node arrays and checks the merged nodes, the
// error flag, the console text and the located messages. A test describes its points as Pt rows,
// layer() turns them into files, and read() or read_all() runs the sizing and building passes over
// them. The arrays, the count and the error flag belong to the fixture, so a second read in the
// same test adds to what the first one left. messages() closes the layers and therefore comes
// after the reads whose messages it returns.
struct Pt {
  double x, y;
  std::string attributes;  // the .mid line
};

// The attribute text of a Pt has to give its values in this column order, since a .mid line
// carries no names.
const char* kNodeColumns = "Columns 10\n ID Char(36)\n Type Char(4)\n Ignore Char(1)\n Bed_Level Float\n ANA Float\n"
                           " Conn_2D Char(4)\n Conn_Width Float\n R1 Float\n R2 Float\n R3 Float\n";
const char* kManholeColumns =
    "Columns 15\n ID Char(36)\n Type Char(4)\n Loss_Approach Char(4)\n Ignore Char(1)\n Invert_Level Float\n"
    " Flow_Width Float\n Flow_Length Float\n ANA Float\n K_Fixed Float\n Km Float\n K_Bend_Max Float\n"
    " C_reserved Char(4)\n N1_reserved Float\n N2_reserved Float\n N3_reserved Float\n";
const char* kNetworkColumns =
    "Columns 20\n ID Char(36)\n Type Char(8)\n Ignore Char(1)\n UCS Char(1)\n Len_or_ANA Float\n n_or_n_F Float\n"
    " US_Invert Float\n DS_Invert Float\n Form_Loss Float\n pBlockage Char(50)\n Inlet_Type Char(254)\n"
    " Conn_2D Char(50)\n Conn_No Integer\n Width_or_Dia Float\n Height_or_WF Float\n Number_of Integer\n"
    " Height_Cont Float\n Width_Cont Float\n Entry_Loss Float\n Exit_Loss Float\n";

// The parameter is the file format, so the same expectations have to hold for a MIF layer and for
// the shapefile converted from it.
class NodeLayers : public StructureTest, public ::testing::WithParamInterface<const char*> {
 protected:
  static constexpr std::int32_t kLimit = 10;
  std::vector<std::string> id = std::vector<std::string>(kLimit), conn = std::vector<std::string>(kLimit);
  // Width holds three values per node, hence 3 * kLimit entries and the 3 passed next to it in
  // arrays(); the first value of node i is at 3 * i.
  std::vector<real> x = std::vector<real>(kLimit, -1), y = std::vector<real>(kLimit, -1), bed = std::vector<real>(kLimit),
                    upper = std::vector<real>(kLimit), area = std::vector<real>(kLimit),
                    loss = std::vector<real>(kLimit), width = std::vector<real>(3 * kLimit);
  std::vector<std::int32_t> source = std::vector<std::int32_t>(kLimit), conn_no = std::vector<std::int32_t>(kLimit);
  std::vector<sh::ManholeData> manholes = std::vector<sh::ManholeData>(kLimit);
  // One connector from (120, 0) to (125, 0). Its invert starts at -7, so a test can see whether a
  // node at the connector's start has replaced it.
  std::vector<real> cx{120, 125}, cy{0, 0}, cinv{-7};
  // Line ends, two consecutive points to a line; both stay empty unless a test needs lines.
  std::vector<real> lx, ly;
  std::int32_t count = 0, storage = 1;
  bool error = false;

  void SetUp() override {
    StructureTest::SetUp();
    // layer() returns a bare file name, so the reader needs this folder to find the file.
    sh::structure_settings().input_folder_1d = dir_.string();
  }
  // The members are handed over in the order NodeArrays lists its fields; vectors of the same type
  // would change places unnoticed.
  sh::NodeArrays arrays() {
    return {id, x, y, conn, bed, upper, area, loss, width, 3, source, conn_no, manholes};
  }
  // A layer named `name` with the given columns and points, as MIF or as a shapefile made
  // from it by ogr2ogr.
  std::string layer(const std::string& name, const char* columns, const std::vector<Pt>& pts) {
    std::ostringstream mif, mid;
    // The default of six significant digits would lose the 0.0005 between two points at 100 and
    // 100.0005, which the merging test depends on.
    mif.precision(12);
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n" << columns << "Data\n\n";
    for (const Pt& p : pts) {
      // Points are written 100 further right than the test states them. Connector and line
      // coordinates are not shifted, so a point given as 20 meets the connector start at 120.
      mif << "Point " << p.x + 100 << " " << p.y << "\n";
      mid << p.attributes << "\n";
    }
    // These unnamed streams close at the end of their statements, so both files are complete
    // before ogr2ogr or the reader opens them.
    std::ofstream(path(name + ".mif")) << mif.str();
    std::ofstream(path(name + ".mid")) << mid.str();
    if (std::string(GetParam()) == "mif") return name + ".mif";
    program_output("ogr2ogr -f 'ESRI Shapefile' '" + path(name + ".shp") + "' '" + path(name + ".mif") + "' 2>&1");
    return name + ".shp";
  }
  // The sizing pass over every layer, then the building pass over them in the same order.
  void read_all(const std::vector<std::pair<std::string, sh::NodeLayerKind>>& layers, std::int32_t limit = kLimit) {
    // Both passes have to begin at the same count, because each one advances it. Starting from the
    // count found here, and not from 0, keeps the nodes of earlier reads.
    const std::int32_t start = count;
    for (bool sizing : {true, false}) {
      count = start;
      for (const auto& [file, kind] : layers) {
        std::string p = file;
        // The single connector is given with its number, 1, and the lines with half the number of
        // their points.
        sh::jordmi_nodes(p, arrays(), limit, count, storage, {cx, cy, cinv, 1}, {lx, ly, std::int32_t(lx.size() / 2)},
                         4, kind, sizing, error);
      }
    }
  }
  void read(const std::string& file, sh::NodeLayerKind kind, std::int32_t limit = kLimit) {
    read_all({{file, kind}}, limit);
  }
  std::string messages() {
    bool closed = false;
    // ogrinfo is a separate program and sees just what is on disk, so the message layers are
    // closed before it runs.
    gis::gisCloseAllLayers(closed);
    return program_output("ogrinfo -ro -al -q -geom=YES '" + path("run_messages.mif") + "' 2>&1");
  }
  // The geometry line of the feature whose message starts with `message`.
  static std::string point_after(const std::string& text, const std::string& message) {
    // ogrinfo prints the geometry of a feature below its attributes, so the first POINT after the
    // message belongs to it. A missing message gives an empty string, which fails the comparison
    // in the test.
    const std::size_t m = text.find("Message (String) = " + message);
    if (m == std::string::npos) return {};
    const std::size_t p = text.find("POINT (", m);
    return p == std::string::npos ? std::string() : text.substr(p, text.find(')', p) - p + 1);
  }
  void SkipWithoutGdal() {
    if (!have_program("ogrinfo") || !have_program("ogr2ogr")) GTEST_SKIP() << "GDAL tools not installed";
  }
};

TEST_P(NodeLayers, MergesConnectorStartsAndIgnoredPoints) {
  SkipWithoutGdal();
  sh::structure_settings().defaults_year = 2016;
  // Five points leave two nodes: N1b lies 0.0005 from N1 and is merged into it, N2 is marked T in
  // the Ignore column, and C1 stands on the connector start.
  const std::string file = layer("1d_nd_a", kNodeColumns,
                                 {{0, 0, "\"N1\",\"\",\"\",1.0,5,\"\",2,0,0,0"},
                                  {10, 0, "\"N2\",\"\",\"T\",2,0,\"\",0,0,0,0"},
                                  {0.0005, 0, "\"N1b\",\"\",\"\",0.5,3,\"\",-4,0,0,0"},
                                  {20, 0, "\"C1\",\"\",\"\",3,0,\"\",0,0,0,0"},
                                  {30, 5, "\"N3\",\"\",\"\",2.5,0,\"sx l\",0,0,0,0"}});
  read(file, sh::NodeLayerKind::node);
  EXPECT_FALSE(error);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(id[0], "N1b");
  EXPECT_EQ(x[0], 100);
  EXPECT_EQ(bed[0], real(0.5));
  // The areas of the merged points add up, 5 + 3, while the position stays that of N1.
  EXPECT_EQ(area[0], 8);
  EXPECT_EQ(source[0], -1);
  EXPECT_EQ(width[0], -4);
  EXPECT_EQ(source[1], 4);
  // The blank inside "sx l" is dropped and the letters are raised.
  EXPECT_EQ(conn[1], "SXL");
  // C1 becomes no node; its bed level of 3 goes to the connector as its invert.
  EXPECT_EQ(cinv[0], 3);
  EXPECT_EQ(storage, 2);
  EXPECT_NE(out().find("Looking for JOLDA node points..."), std::string::npos);
  EXPECT_NE(out().find(" Found     2 new 1D nodes."), std::string::npos);
  EXPECT_NE(out().find("...Supplemented Node: (No     1 of    10)  N1 with info from Node N1b"), std::string::npos);
  EXPECT_NE(out().find(" Read     2 1D nodes."), std::string::npos);
  const std::string layer_text = messages();
  EXPECT_NE(layer_text.find("CHECK 1200 - Node at start of connector"), std::string::npos) << layer_text;
  // Labels stand 10 to the right of and 5 below their point.
  EXPECT_EQ(point_after(layer_text, "CHECK 1200"), "POINT (130 -5)") << layer_text;
  EXPECT_NE(layer_text.find("CHECK 1206 - Node occurs at the same location as manhole, pit or another node [IDs: "
                            "\"N1\" and \"N1b\"]."),
            std::string::npos);
  // The label stands at 110.0005, ten to the right of N1b. A label placed from N1 would print as
  // 110 and not match this prefix.
  EXPECT_EQ(point_after(layer_text, "CHECK 1206").rfind("POINT (110.0", 0), 0u);
  EXPECT_NE(layer_text.find("WARNING 1214 - Invalid Conn_2D attribute at node - \"SXL\" only valid for pit nodes."),
            std::string::npos);
  EXPECT_EQ(point_after(layer_text, "WARNING 1214"), "POINT (140 0)");
}

TEST_P(NodeLayers, ManholesOverwriteNodesAndCheckTheirCodes) {
  SkipWithoutGdal();
  const std::string nd = layer("1d_nd_b", kNodeColumns, {{0, 0, "\"N1\",\"\",\"\",1.0,0,\"\",0,0,0,0"}});
  sh::structure_settings().manhole_switch = true;
  sh::structure_settings().default_manhole_type = -12;  // a combined choice: not for a digitised manhole
  // MH1 lies on N1 and takes its place. MH2 has a blank Type and a wrong loss method, and MH3 has
  // a wrong Type.
  const std::string mh = layer("1d_mh", kManholeColumns,
                               {{0, 0, "\"MH1\",\"r\",\"FX\",\"\",0.8,1.5,2.5,0,0.5,0.2,0,\"\",0,0,0"},
                                {5, 0, "\"MH2\",\"\",\"NONE\",\"\",1,0,0,0,0,0,0,\"\",0,0,0"},
                                {6, 0, "\"MH3\",\"RR\",\"\",\"\",1,0,0,0,0,0,0,\"\",0,0,0"}});
  // Both layers go through in one call, so the sizing pass covers them together and the manholes
  // are built after the node they overwrite.
  read_all({{nd, sh::NodeLayerKind::node}, {mh, sh::NodeLayerKind::manhole}});
  EXPECT_TRUE(error);
  // Faulty manholes are still stored: the overwritten node, MH2 and MH3 make three.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(id[0], "MH1");
  EXPECT_EQ(manholes[0].type_code, -1);
  EXPECT_EQ(manholes[0].loss_code, 1);
  EXPECT_EQ(manholes[0].k_fixed, real(0.5));
  EXPECT_EQ(manholes[0].flow_length, real(2.5));
  EXPECT_EQ(bed[0], real(0.8));
  EXPECT_EQ(manholes[2].loss_code, 2);  // the default loss approach
  EXPECT_NE(out().find("...Overwrote Node: (No     1 of    10)  N1 using Manhole MH1"), std::string::npos);
  EXPECT_NE(out().find("...Added Manhole Node: (No     2 of    10)  MH2"), std::string::npos);
  const std::string text = messages();
  EXPECT_NE(text.find("CHECK 1277 - Overwriting with manhole [Original ID: N1;  New ID: MH1]."), std::string::npos)
      << text;
  EXPECT_NE(text.find("ERROR 1207 - Default manhole type for digitised manholes with blank Type must be C, J or R"),
            std::string::npos);
  EXPECT_NE(text.find("ERROR 1205 - Invalid Loss Method specified for Manhole."), std::string::npos);
  EXPECT_NE(text.find("ERROR 1202 - Invalid Type specified for Manhole."), std::string::npos);
}

TEST_P(NodeLayers, PitSearchKeepsPitsOnLineEnds) {
  SkipWithoutGdal();
  sh::structure_settings().pit_search_on = true;
  // One line from (150, 0) to (160, 0). P2 lies on its start and is kept, P1 at 140 touches no end
  // and is dropped, and S1 is no pit, so the search does not remove it.
  lx = {150, 160};
  ly = {0, 0};
  const std::string row = ",\"\",\"\",0,0,0,1.5,0,\"\",\"\",\"\",0,0,0,0,0,0,0,0";
  read(layer("1d_nwk_p", kNetworkColumns,
             {{40, 0, "\"P1\",\"Q\"" + row}, {50, 0, "\"P2\",\"q\"" + row}, {40, 0, "\"S1\",\"\"" + row}}),
       sh::NodeLayerKind::network);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(id[0], "P2");
  EXPECT_EQ(id[1], "S1");
  // The bed level comes from DS_Invert, the one number in the row that is not 0.
  EXPECT_EQ(bed[1], real(1.5));
  EXPECT_EQ(upper[1], 0);
}

TEST_P(NodeLayers, AttributeFaults) {
  SkipWithoutGdal();
  {
    SCOPED_TRACE("an empty value is the field's empty value");
    read(layer("1d_nd_e", kNodeColumns,
               {{0, 0, "\"A\",\"\",\"\",1,7,\"SX\",0,0,0,0"}, {9, 0, "\"B\",\"\",\"\",,,\"\",0,0,0,0"}}),
         sh::NodeLayerKind::node);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(area[1], 0);
    EXPECT_EQ(bed[1], 0);
    EXPECT_EQ(conn[1], "");
  }
  if (std::string(GetParam()) == "mif") {  // a shapefile's numeric field cannot hold text
    SCOPED_TRACE("text in a real field");
    // The flag is shared by the reads of a test, so it is cleared before the next fault is tried.
    error = false;
    // The point lies at y = 3, away from the nodes already read, so merging plays no part here.
    read(layer("1d_nd_t", kNodeColumns, {{0, 3, "\"A\",\"\",\"\",abc,0,\"\",0,0,0,0"}}), sh::NodeLayerKind::node);
    EXPECT_TRUE(error);
    EXPECT_NE(out().find("ERROR 1208 - Reading node network data.  Check 1d_nwk layer has correct attributes."),
              std::string::npos);
    SCOPED_TRACE("fewer values than fields");
    error = false;
    // The row that ends too soon must add no node to those held so far.
    const std::int32_t before = count;
    read(layer("1d_nd_f", kNodeColumns, {{0, 4, "\"A\",\"\",\"\",1,0"}}), sh::NodeLayerKind::node);
    EXPECT_TRUE(error);
    EXPECT_EQ(count, before);
    EXPECT_NE(out().find("ERROR 1209 - End of File encountered reading node network data"), std::string::npos);
  }
}

TEST_P(NodeLayers, WithoutMergingAndBeyondTheLimit) {
  SkipWithoutGdal();
  sh::structure_settings().merge_nodes = false;
  read(layer("1d_nd_m", kNodeColumns,
             {{0, 0, "\"A\",\"\",\"\",1,0,\"SX\",0,0,0,0"}, {0, 0, "\"B\",\"\",\"\",1,0,\"SXLL\",0,0,0,0"}}),
       sh::NodeLayerKind::node);
  // Both points share one place and stay separate nodes; the four letters of SXLL set the error
  // flag, yet B is counted.
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(error);
  EXPECT_EQ(out().find("CHECK 1206"), std::string::npos);
  EXPECT_NE(out().find("ERROR 1203 - Invalid Conn_2D attribute at node.  Cannot exceed 3 characters."),
            std::string::npos);
  const std::string file = layer("1d_nd_l", kNodeColumns, {{7, 0, "\"C\",\"\",\"\",1,0,\"\",0,0,0,0"}});
  // The two nodes read before already fill the limit of 2, so the single point C goes beyond it.
  const std::string text = fatal_console_text(out_, [&] { read(file, sh::NodeLayerKind::node, 2); });
  EXPECT_NE(text.find("ERROR 1201 - Exceeded number of allowable nodes."), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Formats, NodeLayers, ::testing::Values("mif", "shp"));

}  // namespace
}  // namespace kivran::testing
