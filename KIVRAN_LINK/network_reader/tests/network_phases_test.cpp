// The reporting-location phase over two layers (a stand-in reader fills the tables from
// the layer names) and the operating-control references of a few definitions.

#include "network_reader/network_phases.h"

#include <vector>

#include "core/paths.h"
#include "network_reader/network_setup_sequence.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

// Each layer "<kind>_<id>_<id>.mif" adds those IDs to the table of its kind (0 points,
// 1 lines, 2 regions).
void fake_reader(int, const std::string& file, bool&) {
  // Stands in for the layer reader, so the phase can be tested without GIS files: the IDs come
  // from the file name alone, and the layer named in the control file need not exist for it.
  const std::string name = core::file_stem(file);
  const std::size_t kind = static_cast<std::size_t>(name[0] - '0');
  nr::ReportingLocations& rl = nr::reporting_locations();
  // For "1_c_a" the first underscore is at 1 and the next at 3, which gives "c". The second pass
  // finds no further underscore, so `end` is npos and substr takes the rest, "a". An ID with an
  // underscore of its own would be split.
  for (std::size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 1)) {
    const std::size_t end = name.find('_', at + 1);
    // The running count serves as the index of the next free record and is then raised. Nothing is
    // appended, so the table must already have its size when the reader is called.
    rl.tables[kind][static_cast<std::size_t>(rl.read[kind]++)].id = name.substr(at + 1, end - at - 1);
  }
}

class ReportingLocations : public NetworkReaderTest {
 protected:
  void run(const std::string& jcf, std::array<std::int32_t, 3> sizes) {
    write(dir_ / "rl.jcf", jcf);
    open_main(dir_ / "rl.jcf", true);
    nr::network_1d().rl_sizes = sizes;
    nr::setup_phase_bodies().reset();
    nr::setup_phase_bodies().read_reporting_locations = &fake_reader;
    nr::process_reporting_locations();
  }
  std::vector<std::int32_t> orders(std::size_t kind) {
    std::vector<std::int32_t> o;
    for (auto& r : nr::reporting_locations().tables[kind]) o.push_back(r.order());
    return o;
  }
};

TEST_F(ReportingLocations, TwoLayersOrderedTogether) {
  select_scenario(1, "DEV");
  // DEV is selected, so the block for EXG is skipped and z is not read. That leaves c, a and b,
  // the three lines announced in the sizes; z would be a fourth.
  run("Read GIS Reporting Location == 1_c_a.mif\n"
      "If Scenario == EXG\n  Read GIS Reporting Location == 1_z.mif\nEnd If\n"
      "Read GIS Reporting Location == 1_b.mif\n"
      "Read GIS Reporting Location == 2_a.mif\n",
      {0, 3, 1});
  // Entry k holds the record that comes k-th, with a minus sign. The reverse reading, the rank of
  // each record, would give -3, -1, -2 instead.
  EXPECT_EQ(orders(1), (std::vector<std::int32_t>{-2, -3, -1}));  // a, b, c: records 2, 3, 1
  EXPECT_EQ(orders(2), (std::vector<std::int32_t>{-1}));  // the same ID in another kind is allowed
  const std::string o = out();
  EXPECT_NE(o.find("Process Reporting Locations..."), std::string::npos);
  // The empty kind is ordered as well.
  EXPECT_NE(o.find(" Alphanumerically ordering Reporting Location IDs..."), std::string::npos);
  EXPECT_EQ(nr::reporting_locations().tables[0].size(), 0u);
  // A fresh record.
  nr::RlRecord fresh;
  EXPECT_EQ(fresh.ints, (std::array<std::int32_t, 6>{0, 0, 0, 0, -1, 0}));
}

TEST_F(ReportingLocations, ReadCountsMustBeTheCountedOnes) {
  // Two lines are announced but the layer brings one, and the phase ends the run rather than go on
  // with a table that is partly filled.
  const std::string o = ends([&] { run("Read GIS Reporting Location == 1_a.mif\n", {0, 2, 0}); });
  EXPECT_NE(o.find("Should not be here [nePOL<>mePOL]"), std::string::npos) << o;
}

TEST_F(ReportingLocations, DuplicatePointsStop) {
  // P1 and p1 count as one ID, since case is ignored, and the message quotes the first spelling.
  const std::string o = ends([&] { run("Read GIS Reporting Location == 0_P1_p1.mif\n", {2, 0, 0}); });
  EXPECT_NE(o.find("ERROR 1370 - Reporting Location ID \"P1\" occurs 2 times (IDs must be unique)."),
            std::string::npos) << o;
}

class OcReferences : public NetworkReaderTest {
 protected:
  // The base fixture must run first, because it resets the shared network and the operating
  // controls that are filled here.
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::Network1d& net = nr::network_1d();
    net.allocate(2, 3, 2);
    net.total_node_count = 2;
    net.channel_count = 3;
    net.node(1).id = "N1";
    net.node(2).id = "N2";
    net.channel(1).id = "C1";
    // `oc_number` is the number of a definition counted from 1, not of a channel: channel 1 uses
    // GateDef and channel 3 uses WeirDef. Channel 2 keeps the value of a fresh record, which means
    // no operating control.
    net.channel(1).oc_number = 1;  // a gate with definition 1
    net.channel(2).id = "C2";      // no operating control
    net.channel(3).id = "Weir_3";
    net.channel(3).oc_number = 2;
    nr::OperatingControl gate, weir;
    gate.oc_name = "GateDef";
    gate.actual_value_1() = 1.2;  // gate height given, width not
    weir.oc_name = "WeirDef";
    // The list takes copies of the two local objects, so the tests change a definition through
    // def() and not through these.
    nr::operating_controls().definitions = {gate, weir};
  }
  nr::OperatingControl& def(int d) { return nr::operating_controls().at(d); }
  static nr::OcVariable entry(std::int32_t source, std::int32_t index, const std::string& name,
                              const std::string& target) {
    nr::OcVariable v;
    v.source = source;
    v.target_index = index;
    v.name = name;
    v.target = target;
    return v;
  }
};

TEST_F(OcReferences, ResolvesEntriesOfTheMainListAndEveryBlock) {
  nr::OperatingControl& d = def(1);
  d.n_variables = 4;
  d.n_blocks = 3;
  d.blocks.resize(3);
  d.variable(1) = entry(11, 0, "H", "n2");
  d.variable(2) = entry(12, 0, "Q", "\"c2\"");
  d.variable(3) = entry(41, 77, "Period No Change", "");  // blank: left as it is
  d.variable(4) = entry(61, 0, "Gate Height", "C1");
  // Weir_3 is the one name of the three that exists. Since block 3 must still resolve, the phase
  // has to go on after the errors of blocks 1 and 2.
  for (int b = 1; b <= 3; ++b) d.block(b).variables[1] = entry(12, 0, "Q", "Weir_" + std::to_string(b));
  d.default_settings.parameter(1) = 3.5;
  nr::resolve_oc_references();
  EXPECT_EQ(d.live_variables[1].target_index, 2);
  EXPECT_EQ(d.live_variables[2].target_index, 2);
  EXPECT_EQ(d.live_variables[3].target_index, 77);
  EXPECT_EQ(d.live_variables[4].target_index, 1);
  // The phase also carries the default settings over to the current ones, so the 3.5 set above
  // shows up here.
  EXPECT_EQ(d.current_settings.parameter(1), 3.5);
  // Blocks 1 and 2 name channels that do not exist; block 3 the weir.
  EXPECT_EQ(d.block(3).variables[1].target_index, 3);
  EXPECT_TRUE(nr::network_1d().setup_error);
  const std::string o = out();
  EXPECT_NE(o.find("ERROR 1530 - Could not find Channel Weir_1 for operating control variable Q in OC Definition "
                   "GateDef."),
            std::string::npos) << o;
  EXPECT_NE(o.find("Could not find Channel Weir_2"), std::string::npos);
}

TEST_F(OcReferences, StructureVariablesNeedTheStructure) {
  nr::OperatingControl& d = def(2);
  d.n_variables = 3;
  // C2 does exist, but a structure variable needs an operated channel, so it is reported in the
  // same words as a missing one.
  d.variable(1) = entry(51, 0, "PF1", "C2");          // a channel without an operating control
  d.variable(2) = entry(62, 0, "Gate Width", "C1");  // its definition has no width
  d.variable(3) = entry(71, 0, "Status", "weir_3");
  nr::resolve_oc_references();
  const std::string o = out();
  EXPECT_NE(o.find("ERROR 1530 - Could not find Channel C2 for operating control variable PF1 in OC Definition "
                   "WeirDef."),
            std::string::npos) << o;
  EXPECT_NE(o.find("ERROR 1530 - Channel C1 real variable 2 is not available as operating control variable type."),
            std::string::npos) << o;
  // For a structure variable the index is that of the definition: Weir_3 is channel 3 but uses
  // definition 2. In the test above, a flow entry for the same channel resolves to 3, the channel
  // number.
  EXPECT_EQ(d.live_variables[3].target_index, 2);
  EXPECT_TRUE(nr::network_1d().setup_error);
}

}  // namespace
}  // namespace kivran::testing
