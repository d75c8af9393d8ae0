// The boundary-file scan for automatic 1D nodes over small .kbc files and MapInfo 2d_bc
// layers written beside them: counts and node locations checked by hand.

#include "network_setup/auto_1d_nodes.h"

#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/read_settings.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;

struct BcObject {
  std::string keyword;  // "Point" or "Pline"
  std::vector<std::pair<double, double>> points;
  std::string type, flags;
};

struct ScanResult {
  std::int32_t qt = 0, link = 0;
  std::vector<std::pair<double, double>> nodes;  // the whole list so far
};

class AutoNodeScan : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::gis_layer_table().reset();
    gis::reset_gis_exits_guard();
    gis_objects::object_read_settings().reset();
    ns::auto_node_list().reset();
    x_.assign(kCapacity, 0);
    y_.assign(kCapacity, 0);
  }
  void TearDown() override {
    gis::gis_layer_table().reset();
    gis::reset_gis_exits_guard();
    CoreServicesTest::TearDown();
  }

  // A 2d_bc layer (MapInfo) with `columns` attributes, the first three Type, Flags, Name.
  void layer(const std::string& name, const std::vector<BcObject>& objects, int columns = 8) {
    static const char* kColumns[] = {"Type Char(2)", "Flags Char(3)", "Name Char(100)", "f Float",
                                     "d Float",      "td Float",      "a Float",        "b Float"};
    std::ostringstream mif, mid;
    mif.precision(12);
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns << "\n";
    for (int c = 0; c < columns; ++c) mif << "  " << kColumns[c] << "\n";
    mif << "Data\n\n";
    for (const BcObject& o : objects) {
      if (o.keyword == "Point") {
        mif << "Point " << o.points[0].first << " " << o.points[0].second << "\n";
      } else {
        mif << "Pline " << o.points.size() << "\n";
        for (const auto& p : o.points) mif << p.first << " " << p.second << "\n";
      }
      mid << "\"" << o.type << "\",\"" << o.flags << "\",\"bc\"";
      for (int c = 3; c < columns; ++c) mid << ",0";
      mid << "\n";
    }
    write_text(dir_ / (name + ".mif"), mif.str());
    write_text(dir_ / (name + ".mid"), mid.str());
  }

  ScanResult scan(const std::string& kbc, double tolerance = 0.001, std::int32_t capacity = kCapacity) {
    write_text(dir_ / "model.kbc", kbc);
    int unit = 0;
    core::open_unit(unit, "I ", path("model.kbc"), 0);
    ns::BcNodeScanCall call;
    call.unit = unit;
    call.folder = dir_.string();
    call.snap_tolerance = tolerance;
    call.scenarios = {"DEV", "", "BIG"};
    call.events = {"Q100"};
    ScanResult r;
    ns::scan_1d_bc_scenarios(call, r.qt, r.link, x_, y_, capacity);
    core::close_unit(unit);
    for (std::int32_t k = 0; k < ns::auto_node_list().auto_1d_node_count; ++k)
      r.nodes.emplace_back(static_cast<double>(x_[static_cast<std::size_t>(k)]),
                           static_cast<double>(y_[static_cast<std::size_t>(k)]));
    return r;
  }
  std::string fatal(const std::string& kbc) {
    return fatal_console_text(out_, [&] { scan(kbc); });
  }

  static constexpr std::size_t kCapacity = 20;
  std::vector<real> x_, y_;
};

using Nodes = std::vector<std::pair<double, double>>;

// QT boundaries are listed each time (even at one place); "2D" vertices only where no listed
// node lies within the tolerance, in x and in y. HT objects and QT with an "A" flag make none.
TEST_F(AutoNodeScan, QtBoundariesAndLinkVerticesGiveCountsAndDistinctNodes) {
  layer("2d_bc_nodes", {{"Point", {{100, 200}}, "QT", ""},
                        {"Point", {{100, 200}}, "qt", ""},
                        {"Point", {{300, 300}}, "QT", "a"},
                        {"Pline", {{0, 0}, {50, 0}}, "HT", ""},
                        {"Pline", {{100, 200.0004}, {110, 200}}, "2D", ""},
                        {"Pline", {{110.0009, 199.9991}, {110, 210}, {120, 210}}, "2d", ""}});
  const ScanResult r = scan("Read GIS BC == 2d_bc_nodes.mif\n");
  EXPECT_EQ(r.qt, 2);
  EXPECT_EQ(r.link, 5);
  EXPECT_EQ(r.nodes, (Nodes{{100, 200}, {100, 200}, {110, 200}, {110, 210}, {120, 210}}));
  EXPECT_EQ(ns::auto_node_list().auto_1d_node_count, 5);

  // A tolerance below the offsets keeps the near vertices apart.
  ns::auto_node_list().reset();
  const ScanResult tight = scan("Read GIS BC == 2d_bc_nodes.mif\n", 0.0001);
  EXPECT_EQ(tight.link, 5);
  EXPECT_EQ(tight.nodes.size(), 7u);
}

// Several layers on one command (a blank field between them is no layer), the "Read MI"
// form, nested blocks with ELSE IF, and a layer in a skipped branch that is never opened.
TEST_F(AutoNodeScan, LayersOfSelectedBranchesOnly) {
  layer("qt_a", {{"Point", {{1, 1}}, "QT", ""}});
  layer("qt_b", {{"Point", {{2, 2}}, "QT", ""}});
  layer("link_c", {{"Pline", {{5, 5}, {6, 6}}, "2D", ""}});
  const ScanResult r = scan(
      "BC Database == bc_dbase.csv\n"
      "Read GIS BC == qt_a.mif |  | qt_b.mif\n"
      "If Scenario == OTHER\n"
      "  Read GIS BC == missing_layer.mif\n"
      "Else If Scenario == EXTRA | big\n"
      "  If Event == Q100\n"
      "    Read MI BC == link_c.mif\n"
      "  Else\n"
      "    Read GIS BC == missing_layer.mif\n"
      "  End If\n"
      "Else\n"
      "  Read GIS BC == missing_layer.mif\n"
      "End If\n"
      "HT      1  12      1  9   6  9\n");
  EXPECT_EQ(r.qt, 2);
  EXPECT_EQ(r.link, 2);
  EXPECT_EQ(r.nodes, (Nodes{{1, 1}, {2, 2}, {5, 5}, {6, 6}}));
  const std::string o = out();
  EXPECT_NE(o.find("Number of Input Layers: 2\nInput Layer 1: " + core::path_join(dir_.string(), "qt_a.mif") +
                   "\nInput Layer 2: " + core::path_join(dir_.string(), "qt_b.mif") + "\n"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("skipping scenario \"OTHER\""), std::string::npos);
  EXPECT_NE(o.find("including scenario \"EXTRA | big\""), std::string::npos);
  EXPECT_EQ(o.find("missing_layer"), std::string::npos);
  EXPECT_EQ(o.find("WARNING 0060"), std::string::npos) << o;
}

// A skipped branch is passed over as written: a variable that only its own scenario would
// set does not stop the scan.
TEST_F(AutoNodeScan, SkippedBranchesKeepTheirVariablesUnread) {
  layer("qt_a", {{"Point", {{1, 1}}, "QT", ""}});
  const ScanResult r = scan(
      "If Scenario == OTHER\n"
      "  Read GIS BC == <<OTHER_LAYER>>.mif\n"
      "Else\n"
      "  Read GIS BC == qt_a.mif\n"
      "End If\n");
  EXPECT_EQ(r.qt, 1);
  EXPECT_EQ(r.nodes, (Nodes{{1, 1}}));
}

// The list runs on from domain to domain; the capacity counts from the list's start.
TEST_F(AutoNodeScan, ListAccumulatesOverDomainsUpToItsCapacity) {
  layer("one", {{"Point", {{1, 1}}, "QT", ""}, {"Pline", {{3, 3}, {4, 4}}, "2D", ""}});
  layer("two", {{"Pline", {{3, 3}, {7, 7}}, "2D", ""}});
  scan("Read GIS BC == one.mif\n");
  const ScanResult second = scan("Read GIS BC == two.mif\n");
  EXPECT_EQ(second.qt, 0);
  EXPECT_EQ(second.link, 2);
  EXPECT_EQ(second.nodes, (Nodes{{1, 1}, {3, 3}, {4, 4}, {7, 7}}));

  ns::auto_node_list().reset();
  const std::string text = fatal_console_text(out_, [&] { scan("Read GIS BC == one.mif\n", 0.001, 2); });
  EXPECT_NE(text.find("SORRY - Exceeded temporary memory for xa1dn - contact "), std::string::npos) << text;
  EXPECT_EQ(ns::auto_node_list().auto_1d_node_count, 2);
}

struct FatalCase {
  const char* kbc;
  const char* message;
};

class AutoNodeScanFatal : public AutoNodeScan, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(AutoNodeScanFatal, StopsWithItsMessage) {
  layer("short_1d_bc", {{"Point", {{1, 1}}, "QT", ""}}, 4);
  layer("short", {{"Point", {{1, 1}}, "QT", ""}}, 7);
  const std::string text = fatal(GetParam().kbc);
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
}

const FatalCase kFatalCases[] = {
    {"If Scenario == OTHER\nRead GIS BC == a.mif\n",
     "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == OTHER\""},
    {"If Scenario == DEV\nElse\nRead GIS BC == a.mif\n",
     "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == DEV\""},
    {"End If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [06]."},
    {"If Scenario == DEV\nEnd If\nElse\n",
     "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [06]."},
    {"If Scenario == DEV\nIf Scenario == DEV\nIf Scenario == DEV\nIf Scenario == DEV\nIf Scenario == DEV\n"
     "If Scenario == DEV\nIf Scenario == DEV\nIf Scenario == DEV\nIf Scenario == DEV\nIf Scenario == DEV\n"
     "If Scenario == DEV\n",
     "ERROR 0042 - Exceeded limit of 10 nested If Scenario/If Event levels."},
    {"If Event == Q100\n",
     "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands "
     "while reading .kbc [1D] file."},
    {"Read GIS BC == short_1d_bc.mif\n",
     "ERROR 2340 - Less than 8 attributes for 2d_bc file: short_1d_bc.mif\n"
     "    File appears to be a 1d_bc file and not a 2d_bc."},
};
INSTANTIATE_TEST_SUITE_P(Cases, AutoNodeScanFatal, ::testing::ValuesIn(kFatalCases));

// Without "1d_bc" in its name a short layer gets no hint.
TEST_F(AutoNodeScan, ShortLayerWithoutTheHint) {
  layer("short", {{"Point", {{1, 1}}, "QT", ""}}, 7);
  const std::string text = fatal("Read GIS BC == short.mif\n");
  EXPECT_NE(text.find("ERROR 2340 - Less than 8 attributes for 2d_bc file: short.mif"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("File appears to be a 1d_bc"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
