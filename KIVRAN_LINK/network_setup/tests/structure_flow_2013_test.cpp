// The 2013 nodal pass's structure flow terms: the frame around the shared rules (dry ends,
// operated weirs, spillways and breaches, gated culverts and pipe failures, pumps, signs and
// the limiter), the culvert entry point, its stops, and the set-up refusal of structures
// the method F pass cannot move.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_messages_layer.h"
#include "gis_hooks.h"
#include "gis_objects/empty_templates.h"
#include "kivran_testing.h"
#include "network_reader/network_tables.h"
#include "network_reader/operating_controls.h"
#include "network_setup/structure_flow_2013.h"
#include "network_setup/structure_variant_checks.h"
#include "output_formats/weir_defaults.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
namespace sh = kivran::structure_hydraulics;
namespace nr = kivran::network_reader;
constexpr double kG = 9.81;
constexpr double kRel = sizeof(real) == 8 ? 1e-9 : 3e-5;
const double kRootG = std::sqrt(kG);

class StructureFlow2013 : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::reset_gis_exits_guard();
    output_formats::init_weir_defaults();
  }
  void TearDown() override {
    bool closed = false;
    gis::gisCloseAllLayers(closed);
    gis::messages_layer_state().reset();
    gis::remove_gis_message_hooks();
    gis::reset_gis_exits_guard();
    CoreServicesTest::TearDown();
  }
  // A structure with a crest at 0, weir row C 0.6, Ex 1.5, Sa 1.5, Sb 0.385, a limit that
  // lets every velocity through, on a full-step pass.
  ns::Conchn2Call call(std::int32_t code, double H1, double H2, double b = 5) {
    ns::Conchn2Call c;
    c.set = &set_;
    c.type_code = code;
    c.H1 = real(H1);
    c.H2 = real(H2);
    c.b = real(b);
    c.zt = 3;
    c.weir.word(1) = real(0.6);
    c.weir.word(2) = 1;
    c.weir.word(4) = real(1.5);
    c.weir.word(7) = real(1.5);
    c.weir.word(8) = real(0.385);
    c.limit = 100;
    c.time_step = 10;
    c.time_step_1d = 10;
    return c;
  }
  std::string ends(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }
  sh::RuleSettings set_;
};

TEST_F(StructureFlow2013, WeirFreeFlowSignAndDryEnd) {
  ns::Conchn2Call c = call(12, 0.5, 0);
  ns::Conchn2Result r = ns::conchn_2(c);
  EXPECT_NEAR(double(r.velocity) * double(r.area), 3.1320918145340086, 3.13 * kRel * 10);
  EXPECT_NEAR(r.dH, 0.5, 1e-6);
  // Reversed levels: the same flow towards node 1.
  c = call(12, 0, 0.5);
  r = ns::conchn_2(c);
  EXPECT_NEAR(double(r.velocity) * double(r.area), -3.1320918145340086, 3.13 * kRel * 10);
  EXPECT_NEAR(r.dH, -0.5, 1e-6);
  // Both levels within 1e-4 of the crest: no flow, and the limiter is not reached.
  c = call(12, 0.00005, -1);
  c.prev_velocity = 5;
  c.limit = real(0.1);
  c.direction = -1;
  r = ns::conchn_2(c);
  EXPECT_EQ(r.velocity, 0);
  EXPECT_EQ(r.regime, " E");
  EXPECT_EQ(c.limit, real(0.1));
  EXPECT_EQ(c.direction, -1);
}

// A grated pit's depth-flow curve is read at the depth over the pit's inlet level, not over
// the datum, and its flow spreads over the inlet's width: 0.05 m over an inlet at 10.5 m
// passes half the curve's 0.05 m3/s at 0.1 m, freely when the outlet lies below the inlet.
TEST_F(StructureFlow2013, PitCurveReadsTheDepthOverItsInlet) {
  const std::vector<real> depth = {0, real(0.1), real(0.3)}, flow = {0, real(0.05), real(0.2)};
  int segment = 1;
  for (const double width : {1.0, 0.5}) {
    ns::Conchn2Call c = call(24, 10.55, 9.0, width);
    c.zc = real(10.5);
    c.zt = real(10.5) + real(width);
    c.depth_discharge.table.cv = {depth, flow, {}, {}, {}, 3};
    c.depth_discharge.table.seg = &segment;
    c.depth_discharge.max_area = real(99999);
    const ns::Conchn2Result r = ns::conchn_2(c);
    EXPECT_NEAR(double(r.velocity) * double(r.area), 0.025, 1e-4) << width;
    EXPECT_NEAR(double(r.area), 0.05 * width, 1e-4) << width;
  }
}

TEST_F(StructureFlow2013, VelocityJumpIsCutToTheLimit) {
  // An N channel at 2 m/s from rest: g dH / (L k) = 4.
  ns::Conchn2Call c = call(-4, 0.0815494393476045, 0);
  c.L = 100;
  c.resistance = real(0.002);
  c.limit = real(0.1);
  ns::Conchn2Result r = ns::conchn_2(c);
  EXPECT_NEAR(r.velocity, 0.1, 1e-6);
  EXPECT_EQ(r.regime, "L ");
  EXPECT_EQ(c.direction, 1);
  // Uncut: the channel's speed sqrt(9.81 x 0.04 / (100 x 0.002)).
  c = call(-4, 0.04, 0);
  c.L = 100;
  c.resistance = real(0.002);
  r = ns::conchn_2(c);
  EXPECT_NEAR(r.velocity, std::sqrt(9.81 * 0.04 / 0.2), 1e-5);
  EXPECT_EQ(r.regime, "  ");
}

TEST_F(StructureFlow2013, OperatedWeirRaisedNarrowedAndClosed) {
  ns::Conchn2Control oc;
  oc.crest_offset = real(0.2);
  oc.width = 4;
  ns::Conchn2Call c = call(12, 0.7, 0);
  c.weir.word(10) = real(0.1);
  c.weir.word(11) = real(0.1);
  c.weir.word(12) = 1;
  c.control = &oc;
  ns::Conchn2Result r = ns::conchn_2(c);
  // Head 0.5 over the raised crest; width 4 less the end contractions at E1.
  EXPECT_NEAR(c.b, 3.8, 1e-6);
  EXPECT_NEAR(double(r.velocity) * double(r.area), 0.942809 * 0.6 * kRootG * 3.8 * std::pow(0.5, 1.5), 1e-4);
  oc.width = real(0.0005);
  c = call(12, 0.7, 0);
  c.control = &oc;
  r = ns::conchn_2(c);
  EXPECT_EQ(r.velocity, 0);
  EXPECT_EQ(r.area, real(0.0001));
  EXPECT_EQ(r.regime, " E");
}

TEST_F(StructureFlow2013, OperatedSpillwayUsesItsOwnSubmergence) {
  // A drowned weir first: its submergence factor must not carry over to the spillway.
  ns::Conchn2Call drowned = call(12, 1, 0.97);
  ns::conchn_2(drowned);
  ns::Conchn2Control oc;
  oc.kind = 1;
  oc.value = 2;  // gate opening clear of the water
  oc.coefficient = real(0.7);
  oc.coefficient2 = real(0.6);
  ns::Conchn2Call c = call(10, 0.5, -1);
  c.control = &oc;
  ns::Conchn2Result r = ns::conchn_2(c);
  const double qw = 0.7 * 2.0 / 3.0 * std::sqrt(2 * kG) * 5 * std::pow(0.5, 1.5);
  EXPECT_NEAR(r.velocity, qw / 10, qw * kRel * 10);
  EXPECT_NEAR(r.area, 10, 1e-6);
  EXPECT_EQ(r.regime, "  ");
  // Drowned itself: the ogee kind's exponents.
  c = call(10, 0.5, 0.48);
  c.control = &oc;
  r = ns::conchn_2(c);
  const double s = std::pow(1 - std::pow(0.96, 6.992), 0.648);
  EXPECT_NEAR(r.velocity, s * qw / 10, qw * 1e-4);
  EXPECT_EQ(r.regime, " S");
  // Under the gate's lip the orifice blends in: E 0.5, opening 0.2.
  oc.value = real(0.2);
  c = call(10, 0.5, -1);
  c.control = &oc;
  r = ns::conchn_2(c);
  const double qo = 0.6 * 2.0 / 3.0 * std::sqrt(2 * kG) * 5 * (std::pow(0.5, 1.5) - std::pow(0.3, 1.5));
  const double t = std::min(0.3 / (0.5 / 3), 1.0);
  EXPECT_NEAR(r.velocity, (std::min(qo, qw) * t + (1 - t) * qw) / 1.0, qw * 1e-4);
}

TEST_F(StructureFlow2013, BreachThroughItsFailedPartAndOverTheRest) {
  ns::Conchn2Control oc;
  oc.failure_depth = 1;
  oc.breach_width = 4;
  oc.side_slope = 1;
  oc.reference_width = 10;
  oc.weir_coefficient = real(0.6);
  oc.weir_sa = real(1.5);
  oc.weir_sb = real(0.385);
  ns::Conchn2Call c = call(31, 0.5, -5, 10);
  c.control = &oc;
  const ns::Conchn2Result r = ns::conchn_2(c);
  // The tail lies below the failed part's crest, 1 m under the intact one: both run free
  // (it is not raised to the intact crest, which would drown the breach at E2/E1 = 2/3).
  const double qf = 0.942809 * 0.6 * kRootG * 4 * std::pow(1.5, 1.5);
  const double qr = 0.942809 * 0.6 * kRootG * 6 * std::pow(0.5, 1.5);
  EXPECT_NEAR(r.area, 5 + 3, 1e-5);  // the trapezoid 1 x (4 - 1) + 0.5 x 4, and 6 x 0.5
  EXPECT_NEAR(r.velocity, (qf + qr) / 8, (qf + qr) * kRel * 10);
  EXPECT_NEAR(oc.failed_share, qf / (qf + qr), 1e-5);
  EXPECT_EQ(r.regime[0], 'C');
}

TEST_F(StructureFlow2013, GatedCulvertAndPipeFailure) {
  ns::Conchn2Control oc;
  oc.kind = 1;
  oc.value = real(0.5);
  oc.opening_width = 2;
  oc.coefficient = real(0.6);
  ns::Conchn2Call c = call(7, 2, 1.5, 2);
  c.zt = 1;
  c.n = real(0.015);
  c.L = 20;
  c.barrels = 2;
  c.control = &oc;
  ns::Conchn2Result r = ns::conchn_2(c);
  const double R = 2.0 / 6.0, ratio = 2.0;
  const double v = 0.6 * std::sqrt(2 * kG * 0.5 /
                                   (ratio * ratio + 2 * 0.36 * (kG * 0.015 * 0.015 * 20 / std::pow(R, 4.0 / 3) + 1 - ratio)));
  EXPECT_NEAR(r.velocity, v, v * kRel * 10);
  EXPECT_NEAR(r.area, 4, 1e-6);
  // Another method keeps the velocity it had.
  oc.kind = 2;
  c = call(7, 2, 1.5, 2);
  c.control = &oc;
  c.prev_velocity = real(0.37);
  EXPECT_NEAR(ns::conchn_2(c).velocity, 0.37, 1e-6);
  // A pipe failure's hole, rectangular and round, once the water stands above its middle.
  ns::Conchn2Control pf;
  pf.kind = 1;
  pf.height = real(0.5);
  pf.width = 1;
  pf.coefficient = real(0.6);
  pf.level_top = 1;
  pf.level_bottom = 0;
  c = call(30, 1.2, 0.2);
  c.control = &pf;
  r = ns::conchn_2(c);
  EXPECT_NEAR(r.velocity, 0.6 * std::sqrt(2 * kG), 1e-4);
  EXPECT_NEAR(r.area, 0.5, 1e-6);
  pf.circular = true;
  pf.diameter = 1;
  c = call(30, 0.2, 1.2);
  c.control = &pf;
  r = ns::conchn_2(c);
  EXPECT_NEAR(r.velocity, -0.6 * std::sqrt(2 * kG), 1e-4);
  EXPECT_NEAR(r.area, 0.7853975, 1e-6);
  c = call(30, 0.45, 0.2);  // below the hole's middle
  c.control = &pf;
  EXPECT_EQ(ns::conchn_2(c).velocity, 0);
}

TEST_F(StructureFlow2013, PumpStatesReachTheControl) {
  const std::vector<real> head{0, 1, 2}, flow{1, real(0.8), real(0.5)};
  int seg = 1;
  ns::Conchn2Control oc;
  oc.state = 14;
  oc.kind = 0;  // stopping, and spent
  ns::Conchn2Call c = call(5, 1, 1.5);
  c.zt = real(0.5);
  c.pump_curve = {{head, flow, {}, {}, {}, 3}, &seg, false};
  c.control = &oc;
  ns::Conchn2Result r = ns::conchn_2(c);
  EXPECT_EQ(r.velocity, 0);
  EXPECT_EQ(r.regime, " X");
  EXPECT_EQ(oc.state, 1);
  EXPECT_EQ(oc.previous_state, 14);
  oc.kind = 1;
  oc.sub_kind = 1;
  oc.value = real(0.3);
  oc.area = real(0.2);
  r = ns::conchn_2(c);
  EXPECT_NEAR(r.velocity, 1.5, 1e-6);
  EXPECT_EQ(oc.state, 8);
  oc.sub_kind = 2;
  oc.value = 1;
  oc.area = real(0.5);
  oc.area_factor = 2;
  r = ns::conchn_2(c);
  EXPECT_NEAR(r.velocity, 1.8, 1e-5);
  EXPECT_NEAR(r.area, 1, 1e-6);
  EXPECT_EQ(oc.state, 14);
}

ns::Culvert2013Call g_seen;
void stand_in_culvert(ns::Culvert2013Call& k) {
  g_seen = k;
  k.velocity = real(2.05);
  k.area = 1;
  k.regime = " 1";
}

TEST_F(StructureFlow2013, CulvertsThroughTheEntryPoint) {
  ns::Conchn2Call c = call(2, 2, 1);
  EXPECT_EQ(ns::culvert_2013(), &ns::culvert_flow_2013);
  ns::set_culvert_2013(&stand_in_culvert);
  c = call(2, 2, 1);
  c.prev_velocity = 1;
  c.prev_area = 2;
  c.limit = real(0.1);
  const ns::Conchn2Result r = ns::conchn_2(c);
  EXPECT_EQ(g_seen.H1, 2);
  EXPECT_EQ(g_seen.type_code, 2);
  // The change is measured from the last discharge over the new area: 1 x 2 / 1.
  EXPECT_NEAR(r.velocity, 2.05, 1e-6);
  EXPECT_EQ(r.regime, " 1");
  ns::set_culvert_2013(nullptr);
}

struct StopCase {
  const char* place;
  std::int32_t code;
  bool control;
  std::int32_t kind;
};

TEST_F(StructureFlow2013, CombinationsTheChecksExcludeEndTheRun) {
  const StopCase cases[] = {{"conchn_2_culverts_iOC", 3, true, 1}, {"conchn_2_no_DF", 31, false, 1},
                            {"conchn_2_SP", 10, true, 2},          {"conchn_2_no_structure 1", 6, false, 1},
                            {"conchn_2_B_1", 1, false, 1},         {"conchn_2_M_1", 4, false, 1},
                            {"conchn_2_culverts_2", 2, false, 1}};
  for (const StopCase& s : cases) {
    SCOPED_TRACE(s.place);
    ns::Conchn2Control oc;
    oc.kind = s.kind;
    set_.bridge_flow_b = false;
    set_.m_channel_b = false;
    ns::Conchn2Call c = call(s.code, 1, 0.5);
    c.culvert_method_e = false;
    if (s.control) c.control = &oc;
    gis::reset_gis_exits_guard();
    EXPECT_NE(ends([&] { ns::conchn_2(c); }).find(std::string("Should not be here [") + s.place + "] - please contact"),
              std::string::npos);
  }
}

// The set-up refusals, read back from the messages layer (labels stand 10 right of and 5 below
// the channel's point).
TEST_F(StructureFlow2013, MethodFRefusesPipeFailuresBreachesAndOtherGateMethods) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "GDAL tools not installed";
  install_gis_hooks();
  int layer = 0;
  gis_objects::write_empty_gis_file("messages", path("run"), "", "P", ".mif", 0, layer);
  gis::messages_layer_state().messages_layer_id = layer;
  gis::messages_layer_state().check_messages_layer_id = layer;
  nr::network_1d().reset();
  nr::operating_controls().reset();
  nr::Network1d& net = nr::network_1d();
  net.allocate(8, 4, 4);
  net.channel_count = 4;
  const struct {
    const char* id;
    std::int32_t kind;
    double x;
    std::int32_t method;
  } chans[] = {{"PF_1", 30, 10, 0}, {"DF_1", 31, 20, 0}, {"R_GATE2", 7, 30, 2}, {"R_GATE1", 7, 40, 1}};
  for (int k = 0; k < 4; ++k) {
    nr::Channel1d& ch = net.channel(k + 1);
    ch.id = chans[k].id;
    ch.kind = chans[k].kind;
    ch.x = chans[k].x;
    ch.y = 5;
    if (chans[k].method > 0) {
      nr::OperatingControl& d = nr::add_operating_control();
      d.default_settings.mode(1) = 1;
      d.blocks.resize(1);
      d.n_blocks = 1;
      d.blocks[0].settings.mode(1) = chans[k].method;
      ch.oc_number = nr::operating_controls().count();
    }
  }
  EXPECT_TRUE(ns::check_structure_variant(false));
  EXPECT_FALSE(net.setup_error);
  EXPECT_FALSE(ns::check_structure_variant(true));
  EXPECT_TRUE(net.setup_error);
  bool closed = false;
  gis::gisCloseAllLayers(closed);
  const std::string text = program_output("ogrinfo -ro -al -q -geom=YES '" + path("run_messages.mif") + "' 2>&1");
  auto point_of = [&](const std::string& message) {
    const std::size_t m = text.find("Message (String) = " + message);
    if (m == std::string::npos) return std::string();
    const std::size_t p = text.find("POINT (", m);
    return text.substr(p, text.find(')', p) - p + 1);
  };
  EXPECT_EQ(point_of("ERROR 1147 - Channel PF_1 is a PF channel, which is not supported with Culvert Flow == "
                     "Method F."),
            "POINT (20 0)")
      << text;
  EXPECT_EQ(point_of("ERROR 1147 - Channel DF_1 is a DF channel"), "POINT (30 0)") << text;
  EXPECT_EQ(point_of("ERROR 1148 - Operated R culvert R_GATE2 uses control method 2; only method 1 is supported "
                     "with Culvert Flow == Method F."),
            "POINT (40 0)")
      << text;
  EXPECT_EQ(text.find("R_GATE1"), std::string::npos);
  nr::network_1d().reset();
  nr::operating_controls().reset();
}

}  // namespace
}  // namespace kivran::testing
