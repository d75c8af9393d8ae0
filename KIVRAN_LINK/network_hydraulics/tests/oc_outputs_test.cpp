// Operating controls over a run: the failures' movement with its progress reports, and the
// record each control stores at an output time read back through the results file.

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "network_hydraulics/oc_movement.h"
#include "network_hydraulics/oc_outputs.h"
#include "network_outputs/csv_1d_output.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "oc_test.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

class OcRun : public OcTest {
 protected:
  void TearDown() override {
    nr::results_1d().reset();
    nr::network_1d().reset();
    nr::output_file_names().reset();
    OcTest::TearDown();
  }
  nr::OperatingControl& define(const std::string& text) {
    read(text);
    nr::OperatingControl& d = def(nr::operating_controls().count());
    d.live_variables = d.variables;
    d.current_settings = d.default_settings;
    return d;
  }
  // Moves the failure `calls` times over 2 s steps (1 s a move) from time 0.
  void move(nr::OperatingControl& d, int calls) {
    for (int k = 0; k < calls; ++k) {
      nh::move_oc_failure(d, 2.0, {"F1", 10.0, 20.0, seconds_});
      seconds_ += 1.0;
    }
  }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
    return n;
  }
  double seconds_ = 0.0;
};

// Open over a 1 min period the orifice grows 1/60 of its 1 m x 2 m a move; fully failed it
// collapses shut over its 10 s collapse period. The start and the end are reported once.
TEST_F(OcRun, PipeFailureOpensThenCollapsesAndReportsItsProgress) {
  nr::OperatingControl& d = define(
      "Define Pipe Failure Control == P\n  Orifice Shape == RECTANG\n  Orifice Height Fully Open == 1\n"
      "  Orifice Width Fully Open == 2\n  Orifice Opening == Open\n  Period Failure (min) == 1\n"
      "  Period Collapse (s) == 10\nEnd Define\n");
  d.actual_value_1() = 0.0;
  move(d, 30);
  EXPECT_NEAR(d.actual_value_1(), 0.5, 1e-9);
  EXPECT_NEAR(d.actual_value_2(), 1.0, 1e-9);
  EXPECT_NEAR(d.actual_value_3(), 0.5, 1e-9);
  EXPECT_EQ(d.status, nr::kOcOpening);
  EXPECT_EQ(count(out_.str(), "JOLDA - Pipe Failure update triggered in Channel F1 at "), 1u) << out_.str();
  EXPECT_EQ(count(out_.str(), "update finished"), 0u);
  move(d, 30);
  EXPECT_NEAR(d.actual_value_1(), 1.0, 1e-9);
  EXPECT_EQ(nh::oc_failure_state(d), 2.0);
  EXPECT_EQ(count(out_.str(), "JOLDA - Pipe Failure update finished in Channel F1 at "), 1u) << out_.str();
  // Then shut at 0.1 m a move.
  move(d, 4);
  EXPECT_NEAR(d.actual_value_1(), 0.6, 1e-9);
  EXPECT_EQ(d.status, nr::kOcClosing);
  move(d, 10);
  EXPECT_NEAR(d.actual_value_1(), 0.0, 1e-9);
  EXPECT_EQ(d.status, nr::kOcClosed);
  EXPECT_NEAR(d.current_settings.parameter(4), 0.0, 1e-12);
  EXPECT_EQ(count(out_.str(), "update triggered"), 1u);
  EXPECT_EQ(count(out_.str(), "update finished"), 1u);
}

// A 2 m deep, 4 m wide breach: its 0.5 m, 1 m wide collapse in 10 s, then the rest in 60 s.
TEST_F(OcRun, DamFailureCollapsesThenBreachesToItsFullSize) {
  nr::OperatingControl& d = define(
      "Define Dam Failure Control == D\n  Depth Fully Breached == 2\n  Top Width Fully Breached == 4\n"
      "  Side Slope == 45\n  Breach Opening == Open\n  Period Failure (s) == 60\n  Period Collapse (s) == 10\n"
      "  Depth Collapse == 0.5\n  Top Width Collapse == 1\nEnd Define\n");
  move(d, 4);
  EXPECT_NEAR(d.actual_value_1(), 0.2, 1e-9);
  EXPECT_NEAR(d.actual_value_2(), 0.4, 1e-9);
  move(d, 6);
  EXPECT_NEAR(d.actual_value_1(), 0.5, 1e-9);
  EXPECT_NEAR(d.actual_value_2(), 1.0, 1e-9);
  move(d, 30);
  EXPECT_NEAR(d.actual_value_1(), 0.5 + 30 * 1.5 / 60, 1e-9);
  EXPECT_NEAR(d.actual_value_2(), 1.0 + 30 * 3.0 / 60, 1e-9);
  EXPECT_EQ(d.status, nr::kOcOpening);
  EXPECT_EQ(count(out_.str(), "JOLDA - Dam Failure update triggered in Channel F1 at "), 1u) << out_.str();
  move(d, 31);
  EXPECT_NEAR(d.actual_value_1(), 2.0, 1e-9);
  EXPECT_NEAR(d.actual_value_2(), 4.0, 1e-9);
  EXPECT_EQ(d.status, nr::kOcFullyOpen);
  EXPECT_EQ(count(out_.str(), "JOLDA - Dam Failure update finished in Channel F1 at "), 1u) << out_.str();
}

// Each kind's record, stored for one channel and read back through the results file: the
// cells follow the header, so the record and the file's columns agree.
struct RecordCase {
  const char* name;
  const char* definition;  // its lines after the type's Define line
  const char* type;
  const char* headers;  // after "C1 Status","C1 Level"
  const char* cells;    // after the status word and the variable
};
class OcRecords : public OcRun, public ::testing::WithParamInterface<RecordCase> {};
TEST_P(OcRecords, StoredRecordReadsBackUnderItsHeaders) {
  const RecordCase& rc = GetParam();
  nr::OperatingControl& d =
      define(std::string("Define ") + rc.type + " Control == C\n  Level == 1.5\n" + rc.definition + "End Define\n");
  d.status = nr::kOcOpening;
  d.actual_value_1() = 1.25, d.actual_value_2() = 2.5, d.actual_value_3() = 0.25;
  nr::Network1d& net = nr::network_1d();
  net.allocate(2, 2, 2);
  net.node(1).id = "N1", net.node(2).id = "N2";
  net.channel(1).id = "C0", net.channel(2).id = "C1";
  net.channel(2).oc_number = 1;
  nr::Results1d& r = nr::results_1d();
  r.n_channels = 2, r.n_nodes = r.n_output_nodes = 2, r.max_records = 1, r.n_records = 1;
  r.allocate();
  r.q_series = {real(3), real(8)};
  const std::vector<std::int32_t> controls{0, 1};
  nh::start_oc_results(controls, r);
  EXPECT_EQ(r.n_operating_controls, 1);
  nh::OC_store_output(controls, r.channel_output_order, 1, r);
  nr::output_file_names().prefix_1d = (dir_ / "M").string();
  no::Csv1dSettings set;
  set.plot_folder = false, set.layout_2013 = false;
  int unit = 0;
  no::wrcsvf(unit, 1, 0, false, set);
  std::ifstream in(dir_ / "M_1d_O.csv");
  std::string header, row;
  std::getline(in, header);
  std::getline(in, row);
  EXPECT_EQ(header, std::string("\"\",\"Time\",\"C1 Status\",\"C1 Level\"") + rc.headers + ",\"C1 Flow\"");
  EXPECT_EQ(row, std::string("       1,    0.000000,\"Opening     \",           1.500000") + rc.cells +
                     ",              8.000");
}
INSTANTIATE_TEST_SUITE_P(
    Kinds, OcRecords,
    ::testing::Values(
        RecordCase{"Weir", "  Weir Height Speed == 0.1\n  Weir Width Speed == 0.1\n  Weir Height == Close\n  Weir Width == Open\n", "Weir",
                   ",\"C1 Weir Height\",\"C1 Weir Width\"", ",    1.250,    2.500"},
        RecordCase{"Sluice", "  Gate Speed == 0.1\n  Gate Opening == Open\n", "Sluice", ",\"C1 Gate Opening\"", ",    1.250"},
        RecordCase{"VerticalGate", "  Gate Type == VERTICAL UNDERFLOW\n  Gate Speed == 0.1\n  Gate Opening == Open\n", "Culvert",
                   ",\"C1 Gate Height\"", ",    1.250"},
        RecordCase{"HorizontalGate", "  Gate Type == HORIZONTAL SINGLE\n  Gate Speed == 0.1\n  Gate Opening == Open\n", "Culvert",
                   ",\"C1 Gate Width\"", ",    2.500"},
        RecordCase{"GateOfNoType", "  Gate Speed == 0.1\n  Gate Opening == Open\n", "Culvert", "", ""},
        RecordCase{"Pump", "  Pump Capacity == 2\n  Pump Operation == On\n", "Pump", "", ""},
        RecordCase{"QChannel", "  Gate Speed == 0.1\n  Gate Opening == Open\n", "Q Channel", ",\"C1 Gate Opening\"", ",    1.250"},
        RecordCase{"CircularOrifice", "  Orifice Shape == CIRC\n  Orifice Opening == Open\n", "Pipe Failure", ",\"C1 Orifice Diameter\"",
                   ",    1.250"},
        RecordCase{"RectangularOrifice", "  Orifice Shape == RECTANG\n  Orifice Opening == Open\n", "Pipe Failure",
                   ",\"C1 Orifice Height\",\"C1 Orifice Width\"", ",    1.250,    2.500"},
        RecordCase{"OrificeOfNoShape", "  Orifice Opening == Open\n", "Pipe Failure", "", ""},
        // Bottom width 2.5 - 2 x 1.25 / 2 (sides at tan 63.43 deg = 2); a quarter of the 8 m3/s failed.
        RecordCase{"Breach", "  Side Slope == 63.434949\n  Period Failure (s) == 60\n  Breach Opening == Open\n", "Dam Failure",
                   ",\"C1 Breach Depth\",\"C1 Top Width\",\"C1 Bottom Width\",\"C1 Flow Intact\",\"C1 Flow Failed\"",
                   ",    1.250,    2.500,    1.250,    6.000,    2.000"}),
    [](const ::testing::TestParamInfo<RecordCase>& i) { return std::string(i.param.name); });

TEST_F(OcRun, ARecordOfAKindWithoutOneEndsTheRun) {
  nr::OperatingControl& d = define("Define Pump Control == C\n  Pump Capacity == 2\n  Pump Operation == On\nEnd Define\n");
  d.oc_type = 12;
  nr::Results1d r;
  r.oc_values_per_record = 1;
  r.oc_series.assign(1, real(0));
  const std::vector<std::int32_t> controls{1}, channels{1};
  const std::string text = ends([&] { nh::OC_store_output(controls, channels, 1, r); });
  EXPECT_NE(text.find("Should not be here - [OC_store_output]"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
