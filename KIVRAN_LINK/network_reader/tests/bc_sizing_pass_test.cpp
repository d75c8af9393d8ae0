// The boundary sizing pass over a 1d_bc layer of a small model: two QT boundaries of 12
// and 30 rows and an RF of 45 (the QT maximum), an "ht" of 5, a blank HX, boundaries that
// are passed over (a "T" flag, a blank name) and a line (WARNING 1099). The report in the
// 1D log is compared byte for byte with a hand-checked file.

#include "network_reader/bc_sizing_pass.h"

#include <sstream>

#include "boundary_database/bc_database.h"
#include "golden.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

struct BcObject {
  std::string geometry;  // a MIF object
  std::string type, flags, name;
};

class BcSizingPass : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    boundary_database::reset_boundary_database();
    model_ = dir_ / "model";
    std::string database = "Name,Source,Column 1,Column 2\n";
    for (int rows : {5, 12, 30, 45}) {
      const std::string name = "rows_" + std::to_string(rows);
      database += name + "," + name + ".csv,Time,Value\n";
      std::string table = "Time,Value\n";
      for (int r = 0; r < rows; ++r) table += std::to_string(r) + "," + std::to_string(r * 2) + "\n";
      write(model_ / (name + ".csv"), table);
    }
    write(model_ / "bc_dbase.csv", database);
  }

  void layer(const std::vector<BcObject>& objects) {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 4\n  Type Char(2)\n"
           "  Flags Char(6)\n  Name Char(100)\n  Descript Char(100)\nData\n\n";
    for (const BcObject& o : objects) {
      mif << o.geometry << "\n";
      mid << "\"" << o.type << "\",\"" << o.flags << "\",\"" << o.name << "\",\"\"\n";
    }
    write(model_ / "1d_bc.mif", mif.str());
    write(model_ / "1d_bc.mid", mid.str());
  }

  std::string run(const std::string& jcf, int& log) {
    write(model_ / "sizing.jcf", jcf);
    open_main(model_ / "sizing.jcf", true);
    core::open_unit(log, "O ", path("sizing.jlf"), 0);
    bool error = false;
    nr::read_1d_control_file(log, error);
    EXPECT_FALSE(error);
    return out();
  }

  fs::path model_;
};

TEST_F(BcSizingPass, CountsTheBoundariesAndTheirLongestTables) {
  layer({{"Point 10 10", "QT", "", "rows_12"},
         {"Point 20 10", "QT", "", "rows_30"},
         {"Point 30 10", "RF", "", "rows_45"},
         {"Point 40 10", "ht", "", "rows_5"},
         {"Point 50 10", "HX", "", ""},
         {"Point 60 10", "QT", "tT", "rows_45"},   // passed over: its flags hold "T"
         {"Point 70 10", "QT", "", ""},            // passed over: no name
         {"Pline 2\n1 2\n3 4", "QT", "", "rows_45"}});
  int log = 0;
  const std::string o = run("BC Database == bc_dbase.csv\nRead GIS BC == 1d_bc.mif\n", log);
  const nr::BcSizing& b = nr::bc_sizing();
  EXPECT_EQ(b.qt, 2);
  EXPECT_EQ(b.qt_max, 45);
  EXPECT_EQ(b.ht, 1);
  EXPECT_EQ(b.ht_max, 5);
  EXPECT_EQ(b.hs + b.hq + b.qs + b.qh, 0);
  EXPECT_NE(o.find("WARNING 1099 - Object ignored.  Only Points and Regions used."), std::string::npos) << o;
  EXPECT_EQ(core::message_counts().total_warnings, 1);
  core::close_unit(log);
  // The log: the layer read, then the report.
  std::vector<std::string> lines = read_lines(path("sizing.jlf"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Reading: " + (model_ / "1d_bc.mif").string());
  lines.erase(lines.begin());
  std::string report;
  for (const auto& l : lines) report += l + "\n";
  write(dir_ / "report.txt", report);
  expect_golden(path("report.txt"), "bc_sizing_report.txt");
  // The screen shows the same report.
  EXPECT_NE(o.find("     2 QT boundaries with a maximum table size of   45\n"), std::string::npos);
}

TEST_F(BcSizingPass, ALineIsAnErrorWhenTheRunSaysSo) {
  layer({{"Pline 2\n1 2\n3 4", "QT", "", "rows_45"}});
  nr::one_d_settings().unsupported_object_error = true;
  int log = 0;
  const std::string o = ends([&] { run("Read GIS BC == 1d_bc.mif\n", log); });
  EXPECT_NE(o.find("ERROR 1099 - Object ignored.  Only Points and Regions used."), std::string::npos) << o;
}

TEST_F(BcSizingPass, EventNameAfterEventSourceStops) {
  layer({});
  nr::one_d_settings().bc_event_source_used = true;
  int log = 0;
  const std::string o = ends([&] { run("BC Event Name == Q100\n", log); });
  EXPECT_NE(o.find("ERROR 0035 - Cannot use \"BC Event Name\" if \"BC Event Source\" has been used."),
            std::string::npos);
  EXPECT_TRUE(nr::bc_sizing().event_name.empty());
}

TEST_F(BcSizingPass, AnUnknownTypeIsReportedAndFlagged) {
  layer({{"Point 10 10", "ZZ", "", "rows_5"}});
  write(model_ / "sizing.jcf", "BC Database == bc_dbase.csv\nRead GIS BC == 1d_bc.mif\n");
  open_main(model_ / "sizing.jcf", true);
  bool error = false;
  nr::read_1d_control_file(0, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1010 - Unrecognised JOLDA B.C.type ZZ for node Unknown"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
