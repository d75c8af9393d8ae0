// Variable Z shapes triggered from the 1D network, on a culvert C1 from node US (bed 6) to
// node DS (bed 4) with its operating control, and a third node P with no control: the node at
// the trigger point, the bed check, the control of a control trigger, the messages at their
// places, and the shapes on the variable Z check layer read back by ogrinfo.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classic_solver/variable_z.h"
#include "gis/gis_close.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/empty_templates.h"
#include "network_reader/tests/network_reader_test.h"
#include "network_setup/varz_triggers.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
namespace gc = kivran::geometry_control;

gc::VarZRow shape(int type, int i, int j, std::int32_t trigger, double x, double y, double level, double dz) {
  gc::VarZRow r;
  r.type = type;
  r.a[0] = i;
  r.b[0] = j;
  r.a[1] = trigger;
  r.b[1] = 77;  // whatever the reader left
  r.trigger_x = x;
  r.trigger_y = y;
  r.c[0] = level;
  r.c[1] = 0.25;  // period
  r.e = {20.0, dz};
  return r;
}

class VarzTriggerTest : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    // A rotated-free domain of 5 rows by 8 columns of 10 m cells from (100, 200).
    gis_objects::domains_2d() = gis_objects::Domains2D{};
    gis_objects::domain_2d().set_grid(100, 200, 0, 10, 5, 8);
    nr::Network1d& net = nr::network_1d();
    net.allocate(3, 1, 2);
    const char* ids[] = {"US", "DS", "P"};
    const double x[] = {150, 180, 300}, bed[] = {6, 4, 1};
    for (int k = 0; k < 3; ++k) {
      nr::Node1d& n = net.nodes[static_cast<std::size_t>(k)];
      n.id = ids[k];
      n.x = x[k];
      n.y = 250;
      n.bed_level = static_cast<real>(bed[k]);
    }
    net.total_node_count = 3;
    net.nodes[0].channels = {1, -1};
    net.nodes[1].channels = {1, -1};
    net.channels[0].id = "C1";
    nr::add_operating_control().channel = 9;  // another channel's
    nr::add_operating_control().channel = 1;  // the culvert's
    gis_objects::write_empty_gis_file("VZSH_ZPT", path("vz"), "_check", "PL", ".mif", 0, layer);
    out_.str("");
  }
  std::string layer_text() {
    gis::gisCloseLayer(layer);
    layer = 0;
    if (!have_program("ogrinfo")) return {};
    return program_output("ogrinfo -ro -al -q -geom=YES '" + path("vz_vzsh_zpt_check.mif") + "' 2>&1");
  }
  int layer = 0;
};

TEST_F(VarzTriggerTest, NodeAndControlTriggersAtTheCulvertInlet) {
  std::vector<gc::VarZRow> shapes = {
      shape(2, 4, 3, classic_solver::kVarZTriggerNode, 150, 250, 5.0, 0.5),   // bed 6 above 5: 2303
      shape(1, 5, 6, classic_solver::kVarZTriggerNode, 180, 250, 4.0, 0.0005),  // bed equal: no message
      shape(13, 3, 7, classic_solver::kVarZTriggerControl, 150, 250, 0.0, -1.0),
      shape(1, 3, 3, 0, 0, 0, 0, 0),  // a time trigger: nothing but its state
  };
  std::vector<std::int32_t> states(shapes.size(), 5);
  bool error = false;
  ns::check_varz_triggers({shapes, states, {}, {}, layer}, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(states, (std::vector<std::int32_t>(4, classic_solver::kVarZArmed)));
  EXPECT_EQ(shapes[0].b[1], 1);
  EXPECT_EQ(shapes[1].b[1], 2);
  EXPECT_EQ(shapes[2].b[1], 2);  // the second control acts on the culvert at US
  EXPECT_EQ(shapes[3].b[1], 77);
  EXPECT_EQ(out(), "\nXY: ERROR 2303 - 1D Node bed level is higher than Variable Z Trigger level.\n");
  const std::string text = layer_text();
  // The styles: a rise, a change within a millimetre, a side that falls.
  std::ifstream in(path("vz_vzsh_zpt_check.mif"));
  const std::string mif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto rise = mif.find("Symbol (43,16744448,14"), flat = mif.find("Symbol (51,12632256,8"),
             fall = mif.find("Pen (3,66,65280)");
  EXPECT_TRUE(rise < flat && flat < fall && fall != std::string::npos) << mif;
  if (text.empty()) GTEST_SKIP() << "ogrinfo not installed";
  // Kind 2 at (4, 3): the cell centre 1.5 cells along i and 0.5 along j from the origin.
  EXPECT_NE(text.find("POINT (105 215)"), std::string::npos) << text;
  EXPECT_NE(text.find("When (String) = 1D Node used for Trigger is US"), std::string::npos) << text;
  EXPECT_NE(text.find("dZ (Real) = 0.5"), std::string::npos) << text;
  EXPECT_NE(text.find("Final_Z (Real) = 20.5"), std::string::npos) << text;
  EXPECT_NE(text.find("Period (Real) = 0.25"), std::string::npos) << text;
  // Kind 1 at (5, 6) triggered at DS.
  EXPECT_NE(text.find("POINT (140 230)"), std::string::npos) << text;
  EXPECT_NE(text.find("1D Node used for Trigger is DS"), std::string::npos) << text;
  // The control trigger's side, labelled with the node found (not the control's number).
  EXPECT_NE(text.find("LINESTRING (140 210,150 210)"), std::string::npos) << text;
  EXPECT_NE(text.find("Type (String) = Side"), std::string::npos) << text;
  EXPECT_EQ(text.find("Trigger is P"), std::string::npos) << text;
}

TEST_F(VarzTriggerTest, NoNodeOrNoControlAtTheTriggerPoint) {
  std::vector<gc::VarZRow> shapes = {
      shape(1, 3, 3, classic_solver::kVarZTriggerNode, 160, 250, 9.0, 1.0),      // off-node
      shape(1, 3, 3, classic_solver::kVarZTriggerControl, 160, 250, 0.0, 1.0),   // off-node
      shape(1, 3, 3, classic_solver::kVarZTriggerControl, 300, 250, 0.0, 1.0),   // P: no control
  };
  std::vector<std::int32_t> states(shapes.size(), 0);
  bool error = false;
  ns::check_varz_triggers({shapes, states, {}, {}, layer}, error);
  EXPECT_TRUE(error);
  const std::string off = "\nXY: ERROR 2304 - Could not find 1D Node at Variable Z Trigger for Variable Z Shape.\n";
  EXPECT_EQ(out(), off + off +
                       "\nXY: ERROR 2299 - No operating control acts on the 1D Node at Variable Z Trigger for "
                       "Variable Z Shape.\n1D Node = P\n");
  EXPECT_EQ(shapes[2].b[1], 77);  // no stale control taken as the target
  const std::string messages = messages_layer();
  if (!messages.empty()) EXPECT_NE(messages.find("Variable Z Shape.  1D Node = P"), std::string::npos) << messages;
}

// A trigger point at a node's old position is matched at its new one; without a layer the
// check still runs.
TEST_F(VarzTriggerTest, MovedNodeAndNoLayer) {
  std::vector<gc::VarZRow> shapes = {shape(1, 3, 3, classic_solver::kVarZTriggerNode, 500, 500, 9.0, 1.0)};
  std::vector<std::int32_t> states(1, 0);
  const std::vector<double> mx{500, 300}, my{500, 250};
  bool error = false;
  ns::check_varz_triggers({shapes, states, mx, my, 0}, error);
  EXPECT_FALSE(error) << out();
  EXPECT_EQ(shapes[0].b[1], 3);
}

}  // namespace
}  // namespace kivran::testing
