// Operated, pipe-failure and breach channels bound to private copies of the definitions of
// the 1D control file: the copy per channel, the kind each channel type needs, the values the
// channel's dimensions fill in, the pipe-failure coefficient and the breach checks.

#include <string>

#include "network_reader/channel_structures.h"
#include "network_reader/network_phases.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

class OperatedChannels : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::structure_tables().reset();
    nr::network_1d().allocate(4, 1100, 2);
    nr::network_1d().channel_count = 3;
  }
  static nr::OperatingControl& define(const std::string& name, std::int32_t kind) {
    nr::OperatingControl& d = nr::add_operating_control();
    d.oc_name = name;
    d.oc_type = kind;
    return d;
  }
  static nr::NwkObject object(const std::string& id, const std::string& control) {
    nr::NwkObject o;
    o.label_x = 1;
    o.label_y = 2;
    o.a.id = id;
    o.a.inlet_type = control + "|flow.csv";
    o.a.width_or_dia = 3;
    o.a.height_or_wf = real(1.5);
    return o;
  }
};

TEST_F(OperatedChannels, EachChannelRunsOnItsOwnCopy) {
  define("Weir Control", nr::kOcWeir);
  nr::NwkTypeFlags f;
  f.w = f.o = true;
  f.weir_code = 16;
  bool error = false;
  nr::bind_operating_control(object("W1", "weir control"), f, 1, error);
  nr::NwkObject wide = object("W2", "WEIR CONTROL");
  wide.a.width_or_dia = 8;
  nr::bind_operating_control(wide, f, 2, error);
  EXPECT_FALSE(error);
  nr::StructureTables& t = nr::structure_tables();
  ASSERT_EQ(t.operated.size(), 2u);
  EXPECT_EQ(nr::network_1d().channel(1).oc_number, 1);
  EXPECT_EQ(nr::network_1d().channel(2).oc_number, 2);
  EXPECT_EQ(t.operated[1].channel, 2);
  EXPECT_EQ(t.operated[1].control.channel, 2);
  // The channel's dimensions fill the full height and width the definition left unset.
  EXPECT_DOUBLE_EQ(t.operated[0].control.default_settings.parameter(3), 3.0);
  EXPECT_DOUBLE_EQ(t.operated[1].control.default_settings.parameter(3), 8.0);
  EXPECT_DOUBLE_EQ(t.operated[0].control.default_settings.parameter(2), 1.5);
  t.operated[0].control.actual_value_1() = 0.25;
  EXPECT_NE(t.operated[1].control.actual_value_1(), 0.25);
  EXPECT_LT(nr::operating_controls().at(1).default_settings.parameter(3), -99998.0);
}

// Two gates on one definition start at its default opening, and from the reference
// resolution on each runs on its own copy: a channel's oc_number and a variable naming a
// channel both number the copies.
TEST_F(OperatedChannels, ChannelsRunOnTheirCopiesFromTheResolutionOn) {
  nr::OperatingControl& gate = define("Gate", nr::kOcSluice);
  gate.default_settings.mode(2) = 3;
  gate.default_settings.parameter(4) = 0.3;  // open 0.3 m
  gate.n_variables = 1;
  gate.variable(1).source = 61;  // the opening of the other gate
  gate.variable(1).name = "Other";
  gate.variable(1).target = "G2";
  nr::NwkTypeFlags f;
  f.sg = f.o = true;
  bool error = false;
  nr::Network1d& net = nr::network_1d();
  net.channel(1).id = "G1", net.channel(2).id = "G2", net.channel(3).id = "X";
  nr::bind_operating_control(object("G1", "Gate"), f, 1, error);
  nr::bind_operating_control(object("G2", "Gate"), f, 2, error);
  ASSERT_FALSE(error);
  nr::resolve_oc_references();
  EXPECT_FALSE(net.setup_error) << out();
  nr::OperatingControls& all = nr::operating_controls();
  EXPECT_EQ(all.n_read, 1);
  ASSERT_EQ(all.count(), 2);
  for (std::int32_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(all.at(k).channel, k);
    EXPECT_EQ(net.channel(k).oc_number, k);
    EXPECT_DOUBLE_EQ(all.at(k).actual_value_1(), 0.3);
    EXPECT_DOUBLE_EQ(all.at(k).current_settings.parameter(2), 1.5);  // the channel's height
    EXPECT_EQ(all.at(k).live_variables[1].target_index, 2);
  }
  all.at(1).actual_value_1() = 0.75;
  EXPECT_DOUBLE_EQ(all.at(2).actual_value_1(), 0.3);
}

// A pump's outlet area and count come from its channel: a 3 m outlet, one pump.
TEST_F(OperatedChannels, PumpTakesItsOutletFromTheChannel) {
  define("Pump Control", nr::kOcPump);
  nr::NwkTypeFlags pump;
  pump.p = pump.o = true;
  bool error = false;
  nr::bind_operating_control(object("P", "Pump Control"), pump, 1, error);
  ASSERT_FALSE(error);
  const nr::OperatingControl& d = nr::structure_tables().operated[0].control;
  EXPECT_DOUBLE_EQ(d.default_settings.parameter(2), 0.7853975 * 9.0);
  EXPECT_DOUBLE_EQ(d.default_settings.parameter(5), 1.0);
  EXPECT_DOUBLE_EQ(d.actual_value_1(), 0.0);  // at rest
}

TEST_F(OperatedChannels, MissingAndMismatchedDefinitions) {
  define("Culvert Gate", nr::kOcCulvert);
  bool error = false;
  nr::NwkTypeFlags pf;
  pf.pf = true;
  nr::bind_operating_control(object("P1", "Nowhere"), pf, 1, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1527 - Could not find Operating Control Definition Nowhere for Channel P1."),
            std::string::npos);
  EXPECT_EQ(nr::network_1d().channel(1).oc_number, 0);
  // A pipe failure needs a pipe-failure definition, not a culvert gate.
  error = false;
  nr::bind_operating_control(object("P1", "Culvert Gate"), pf, 1, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find(
                "ERROR 1529 - Operating Control is not a Rectangular Culvert Control Definition Culvert Gate "
                "for RO Channel P1."),
            std::string::npos);
  nr::NwkTypeFlags pump;
  pump.p = pump.o = true;
  nr::bind_operating_control(object("PU", "Culvert Gate"), pump, 2, error);
  EXPECT_NE(
      out().find(
          "ERROR 1529 - Operating Control is not a Pump Control Definition Culvert Gate for PO Channel PU."),
      std::string::npos);
  // The R culvert it is meant for takes it.
  nr::NwkTypeFlags ro;
  ro.r = ro.o = true;
  error = false;
  nr::bind_operating_control(object("R1", "Culvert Gate"), ro, 3, error);
  EXPECT_FALSE(error);
}

TEST_F(OperatedChannels, PipeFailureCoefficient) {
  define("Burst", nr::kOcPipeFailure);
  nr::NwkTypeFlags pf;
  pf.pf = true;
  bool error = false;
  nr::bind_operating_control(object("P1", "Burst"), pf, 1, error);
  EXPECT_FALSE(error);
  EXPECT_NE(out().find("CHECK 1426 - Cd not set for Pipe Failure Channel Burst. Set to default value of 0.6"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(nr::structure_tables().operated[0].control.default_settings.parameter(7), 0.6);
  nr::operating_controls().at(1).default_settings.parameter(7) = -0.2;
  EXPECT_NE(ends([&] {
              nr::bind_operating_control(object("P2", "Burst"), pf, 2, error);
            }).find("ERROR 1426 - Invalid Cd for Pipe Failure Channel Burst. Value -0.2"),
            std::string::npos);
}

TEST_F(OperatedChannels, BreachChecks) {
  nr::OperatingControl& d = define("Breach", nr::kOcDamFailure);
  nr::OcSettings& s = d.default_settings;
  s.parameter(1) = 0.5;  // period of failure
  s.parameter(2) = 2;    // depth
  s.parameter(3) = 4;    // width
  s.parameter(4) = 1;    // side slope
  s.mode(1) = 20;        // the failed part a WW weir
  nr::NwkTypeFlags df;
  df.df = true;
  bool error = false;
  nr::bind_operating_control(object("D1", "Breach"), df, 1, error);
  EXPECT_FALSE(error) << out();
  s.parameter(2) = 2.1;
  nr::bind_operating_control(object("D1", "Breach"), df, 1, error);
  EXPECT_TRUE(error);
  EXPECT_NE(
      out().find("ERROR 1428 - Bottom width calculated from breach depth     2.100, width     4.000 and side "
                 "slope     1.000 is less than zero for DF channel: Breach"),
      std::string::npos);
  EXPECT_EQ(nr::structure_tables().operated.size(), 1u);  // the channel's copy taken again
  s.parameter(1) = -99999;
  s.parameter(10) = 1;
  s.mode(1) = 12;
  nr::bind_operating_control(object("D2", "Breach"), df, 2, error);
  const std::string text = out();
  EXPECT_NE(text.find("ERROR 1428 - Period Failure not defined for DF channel: Breach"), std::string::npos);
  EXPECT_NE(text.find("ERROR 1428 - Period Collapse not defined for DF channel: Breach"), std::string::npos);
  EXPECT_NE(
      text.find("WARNING 1428 - Weir type other than \"WW\" is used for the failed part of DF channel."),
      std::string::npos);
  EXPECT_NE(text.find("WARNING 1429 - Top Width Collapse not defined for DF channel: Breach."),
            std::string::npos);
}

TEST_F(OperatedChannels, LimitOfOperatedChannels) {
  define("Pump Control", nr::kOcPump);
  nr::NwkTypeFlags pump;
  pump.p = pump.o = true;
  bool error = false;
  nr::network_1d().channel_count = 1001;
  for (int c = 1; c <= nr::kMaxOperatedChannels; ++c)
    nr::bind_operating_control(object("P", "Pump Control"), pump, c, error);
  EXPECT_FALSE(error);
  EXPECT_NE(ends([&] {
              nr::bind_operating_control(object("P", "Pump Control"), pump, 1001, error);
            }).find("ERROR 1528 - Exceeded limit of O Channels - please contact "),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
