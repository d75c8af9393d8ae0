// Node cell collections on a MapInfo layer read back with ogrinfo and on a shapefile layer:
// one region per node over two domains (the first domain's cells first), its own seeded pen
// colour, nothing for a node without cells, and the corner placement of a cell.

#include "network_setup/node_cell_collection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "../../network_reader/tests/small_network.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/empty_templates.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;

class NodeCellCollection : public NetworkReaderTest {
 protected:
  // Domain 1 unrotated, cells 2 m from (100, 200); domain 2 turned 90 degrees at (0, 0).
  std::vector<ns::DomainLinkCells> domains_ = {{100, 200, 2, 0, {{1, 3, 3}, {2, 3, 4}, {1, 4, 3}}},
                                                {0, 0, 0, 1, {{1, 3, 3}}}};
  int layer(const std::string& ext) {
    int id = 0;
    gis_objects::write_empty_gis_file("CODE", path("cells"), "", "R", ext, 0, id);
    return id;
  }
  std::string layer_file(const std::string& ext) {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ext) return e.path().string();
    return {};
  }
  // The caller's records: the region's, then the point's after its symbol.
  void node_symbol(int id, double x, double y) {
    gis::GisObject region;
    gis::gisInitialiseObject(region);
    region.is_region = true;
    gis::gis_record_text() = "1";
    gis::gisWriteRecord(id, region);
    gis::GisObject point;
    gis::gisInitialiseObject(point);
    point.is_point = true;
    gis::gis_coords().vertex_count = 1;
    gis::gis_coords().x[1] = x;
    gis::gis_coords().y[1] = y;
    gis::gis_layer_table()[id].mif.style1 = "    Symbol (34,0,6)";
    gis::gis_layer_table()[id].mif.style2.clear();
    gis::gisWriteObject(id, point);
    gis::gis_record_text() = "1";
    gis::gisWriteRecord(id, point);
  }
};

TEST_F(NodeCellCollection, OneRegionOverTwoDomainsOnAMapInfoLayer) {
  const int id = layer(".mif");
  ns::seed_node_cell_colours(7);
  std::int32_t n = -1;
  ns::write_node_cell_collection(1, id, gis::kKindMapInfo, n, domains_);
  EXPECT_EQ(n, 3);
  const std::string pen = gis::gis_layer_table()[id].mif.style1;
  node_symbol(id, 101, 201);
  ns::write_node_cell_collection(9, id, gis::kKindMapInfo, n, domains_);  // no cells: nothing
  EXPECT_EQ(n, 0);
  bool closed = false;
  gis::gisCloseAllLayers(closed);
  std::ifstream in(layer_file(".mif"));
  const std::string mif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(has(mif, "Region 3\n 5\n")) << mif;
  EXPECT_EQ(mif.find("Collection"), std::string::npos) << mif;
  // The seeded colour, in 8 columns.
  ns::seed_node_cell_colours(7);
  std::mt19937 g(7);
  const long colour = std::lround(16777215.0 * std::uniform_real_distribution<double>(0.0, 1.0)(g));
  std::string text = std::to_string(colour);
  EXPECT_EQ(pen, "    Pen (3,2," + std::string(8 - text.size(), ' ') + text + ")");
  EXPECT_TRUE(has(mif, pen + "\n    Brush (1,0,16777215)")) << mif;
  if (!have_program("ogrinfo")) return;
  const std::string o = program_output("ogrinfo -ro -al -q -geom=YES '" + layer_file(".mif") + "' 2>&1");
  // Cell (3, 3) of domain 1: corners (102, 202), (102, 200), (100, 200), (100, 202); cell (4, 3)
  // above it; then domain 2's cell (3, 3): x = -1, y = 1 from (0, 0) turned.
  EXPECT_TRUE(has(o, "MULTIPOLYGON (((102 202,102 200,100 200,100 202,102 202)),"
                     "((102 204,102 202,100 202,100 204,102 204)),((-1 1,0 1,0 0,-1 0,-1 1)))"))
      << o;
  EXPECT_TRUE(has(o, "POINT (101 201)")) << o;
}

TEST_F(NodeCellCollection, EachCellItsOwnPolygonOnAShapefileLayer) {
  const int id = layer(".shp");
  gis::gis_record_text() = "1";
  std::int32_t n = 0;
  ns::write_node_cell_collection(1, id, gis::kKindShapefile, n, domains_);
  EXPECT_EQ(n, 3);
  gis::GisObject polygon;
  gis::gisInitialiseObject(polygon);
  polygon.is_region = true;
  for (int k = 0; k < n; ++k) gis::gisWriteRecord(id, polygon);  // the caller's record per polygon
  EXPECT_TRUE(gis::gis_layer_table()[id].mif.style1.empty());
  bool closed = false;
  gis::gisCloseAllLayers(closed);
  if (!have_program("ogrinfo")) return;
  const std::string o = program_output("ogrinfo -ro -al -q -geom=YES '" + layer_file(".shp") + "' 2>&1");
  EXPECT_TRUE(has(o, "Feature Count: 3") || has(o, "OGRFeature(cells")) << o;
  EXPECT_TRUE(has(o, "POLYGON ((-1 1,0 1,0 0,-1 0,-1 1))")) << o;
}

}  // namespace
}  // namespace kivran::testing
