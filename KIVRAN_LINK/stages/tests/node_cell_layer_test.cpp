// The linked 2D cells a node's 1D/2D mass-balance symbol is drawn with, gathered from every
// domain's HX and SX cells: an HX cell under both of its line's nodes, an SX cell under its
// node whatever the sign of its reference, each domain placed by its own origin and steps.

#include <gtest/gtest.h>

#include <filesystem>

#include "control_passes/tests/passes_test_support.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/empty_templates.h"
#include "network_outputs/mm_layers.h"
#include "domain_binding/bc_reader_adapter.h"
#include "stages/setup_s3_links.h"
#include "run_wiring.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;

class NodeCellLayer : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    gis_objects::domains_2d().reset();
    std::vector<gis_objects::Domain2D>& d = gis_objects::domains_2d().list;
    d.resize(2);
    d[0].x0 = 100, d[0].y0 = 200, d[0].a = 2, d[0].b = 0;
    d[1].x0 = 0, d[1].y0 = 0, d[1].a = 0, d[1].b = 1;  // turned 90 degrees
    std::vector<b2::BcSlots>& s = domain_binding::domain_bc_slots();
    s.assign(2, {});
    s[0][b2::kHX].push_back(slot(3, 3, 1, 2));
    s[0][b2::kHX].push_back(slot(3, 4, 2, 3));
    s[0][b2::kSX].push_back(slot(4, 3, -1, 0));  // a special link still names node 1
    s[1][b2::kSX].push_back(slot(3, 3, 1, 0));
    install_run_services_on_console();
  }
  void TearDown() override {
    domain_binding::domain_bc_slots().clear();
    gis_objects::domains_2d().reset();
    network_outputs::mm_layer_hooks().reset();
    PassesTest::TearDown();
  }
  static b2::BcSlot slot(int i, int j, int node1, int node2) {
    b2::BcSlot s;
    s.i = i, s.j = j, s.node1 = node1, s.node2 = node2;
    return s;
  }
  // The cells of `node` drawn on a new layer of `ext`, and how many there were.
  std::int32_t draw(const std::string& ext, std::int32_t node) {
    int id = 0;
    gis_objects::write_empty_gis_file("CODE", path("cells"), "", "R", ext, 0, id);
    network_outputs::MmLayerHooks& h = network_outputs::mm_layer_hooks();
    h.prepare_node_cells();
    const std::int32_t n = h.write_node_cell_collection(id, node);
    bool closed = false;
    if (ext == ".shp") {
      gis::gisCloseAllLayers(closed);
      return n;
    }
    // The node's own symbol closes the collection, as the mass-balance layer adds it.
    gis::GisObject point;
    gis::gisInitialiseObject(point);
    point.is_multipoint = true;
    gis::gis_coords().vertex_count = 1;
    gis::gis_coords().x[1] = 101;
    gis::gis_coords().y[1] = 201;
    gis::gisWriteObject(id, point);
    gis::gis_record_text() = "1";
    gis::gisWriteRecord(id, point);
    gis::gisCloseAllLayers(closed);
    return n;
  }
  std::string layer_file(const std::string& ext) const {
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().extension() == ext) return e.path().string();
    return {};
  }
};

TEST_F(NodeCellLayer, CellsOfANodeOverEveryDomain) {
  ASSERT_NE(network_outputs::mm_layer_hooks().write_node_cell_collection, nullptr);
  EXPECT_EQ(draw(".mif", 1), 3);  // HX (3,3), SX (4,3) of domain 1; SX (3,3) of domain 2
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string o = program_output("ogrinfo -ro -al -q -geom=YES '" + layer_file(".mif") + "' 2>&1");
  EXPECT_NE(o.find("((102 202,102 200,100 200,100 202,102 202)),((102 204,102 202,100 202,100 204,102 204)),"
                   "((-1 1,0 1,0 0,-1 0,-1 1))"),
            std::string::npos)
      << o;
}

TEST_F(NodeCellLayer, AnHxCellBelongsToBothEndsOfItsLine) {
  EXPECT_EQ(draw(".shp", 2), 2);  // HX (3,3) as its second node, HX (3,4) as its first
  EXPECT_EQ(draw(".shp", 3), 1);
  EXPECT_EQ(draw(".shp", 4), 0);
}

}  // namespace
}  // namespace kivran::testing
