/*
 * Lets a test run the stage-1 pass and see which reader was called, in what order and with which
 * value. A test calls record_all() to replace the readers with lambdas that append to the list
 * behind reader_calls(), or leaves the readers as reset() sets them. For timing checks,
 * record_stages() must run before the pass and stages() after it. The readers, the options and the
 * call list are shared by the process, so SetUp puts them back before each test.
 */
#pragma once
// The fixture of the stage-1 counting tests: the 1D reader fixture with the 1D options at
// their defaults, the counting readers replaced by recorders, the start-up timer stages
// written to a file of the test's own, and small network layers written as MapInfo files.

#include <fstream>
#include <sstream>
#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "core/timers.h"
#include "gis/gis_messages_layer.h"
#include "network_outputs/process_1d_network.h"
#include "network_reader/jolda_options.h"
#include "network_setup/jolda_option_table.h"

namespace kivran::testing {

namespace no = kivran::network_outputs;

struct ReaderCall {
  std::string reader, value;
  bool operator==(const ReaderCall&) const = default;
};
inline void PrintTo(const ReaderCall& c, std::ostream* os) { *os << "{" << c.reader << " " << c.value << "}"; }

// A function-local static gives all the recorders one list. It outlives a test, so SetUp has to
// clear it.
inline std::vector<ReaderCall>& reader_calls() {
  static std::vector<ReaderCall> calls;
  return calls;
}

class StageOneTest : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    network_setup::init_jolda_options({});
    no::stage_one_readers().reset();
    reader_calls().clear();
    gis::messages_layer_state().reset();
  }
  void TearDown() override {
    no::stage_one_readers().reset();
    // A test that used record_stages() without stages() may still have its file open; a unit of 0
    // or less is skipped.
    if (core::inc_timers().summary_unit > 0) core::close_unit(core::inc_timers().summary_unit);
    NetworkReaderTest::TearDown();
  }

  // Every reader records its call and counts nothing.
  static void record_all() {
    no::StageOneReaders& r = no::stage_one_readers();
    r.read_1d_connectors = [](const nr::JcfLine& l, no::StageOneTables&, nr::JoldaCounts&) {
      reader_calls().push_back({"connectors", l.value});
    };
    r.jordmi_nodes = [](const nr::JcfLine& l, no::StageOneTables& t, nr::JoldaCounts&) {
      // The manhole flag is tested first, so it decides the name when both flags are set.
      reader_calls().push_back({t.manhole_layer ? "manholes" : t.node_layer ? "node layer" : "nodes", l.value});
    };
    r.read_wll_layer = [](const nr::JcfLine& l, no::StageOneTables&, nr::JoldaCounts&) {
      reader_calls().push_back({"wll", l.value});
    };
    r.read_table_links = [](const nr::JcfLine& l, no::StageOneTables&, nr::JoldaCounts&) {
      reader_calls().push_back({"table links", l.value});
    };
    r.read_1d_element_data = [](const nr::JcfLine& l, no::StageOneTables& t, nr::JoldaCounts&) {
      // The same reader serves two passes over a layer, and the flag in the tables tells them
      // apart.
      reader_calls().push_back({t.pit_search_pass ? "pit search" : "channels", l.value});
    };
    r.check_1d2d_links = [](const nr::JcfLine& l, no::StageOneTables&, nr::JoldaCounts&) {
      reader_calls().push_back({"reporting locations", l.value});
    };
  }

  // The start-up timer stages go to a file that stages() reads back.
  void record_stages() {
    // The name must be set before the summary is initialised, or the stages would not go to the
    // test's own file.
    core::inc_timers().summary_file_name = path("startup.csv");
    core::init_startup_summary(0);
  }
  std::vector<std::string> stages() {
    // Closing first makes sure the buffered rows are in the file before it is read back.
    core::close_unit(core::inc_timers().summary_unit);
    std::ifstream in(path("startup.csv"));
    std::vector<std::string> names;
    std::string line;
    // Drops the heading row.
    std::getline(in, line);
    while (std::getline(in, line)) {
      // The name is the text before the first comma without its trailing blanks, so "Read   ,0.1"
      // gives "Read".
      std::string name = line.substr(0, line.find(','));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      // The row for opening the file is left out, so that tests compare only the stages of the
      // pass.
      if (name != "Initilisation (file opened)") names.push_back(name);
    }
    return names;
  }

  // A MapInfo network layer of lines: "ID,Type,Ignore" attributes.
  struct NwkLine {
    std::string id, type, ignore;
    std::vector<std::pair<double, double>> points;
  };
  void write_nwk(const fs::path& p, const std::vector<NwkLine>& lines) {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 3\n  ID Char(36)\n  Type Char(8)\n"
           "  Ignore Char(1)\nData\n\n";
    // The default of six digits would write 123456.78 as 123457 and move the vertex.
    mif.precision(10);
    for (const NwkLine& l : lines) {
      // Two points make a Line object, while any other number makes a Pline with its count ahead
      // of the vertices.
      if (l.points.size() == 2) {
        mif << "Line " << l.points[0].first << " " << l.points[0].second << " " << l.points[1].first << " "
            << l.points[1].second << "\n";
      } else {
        mif << "Pline " << l.points.size() << "\n";
        for (const auto& [x, y] : l.points) mif << x << " " << y << "\n";
      }
      // The attribute rows follow the order of the objects, since MIF and MID records are matched
      // by position.
      mid << "\"" << l.id << "\",\"" << l.type << "\",\"" << l.ignore << "\"\n";
    }
    write(p, mif.str());
    fs::path m = p;
    write(m.replace_extension(".mid"), mid.str());
  }

  nr::JoldaOptions& o() { return nr::jolda_options(); }
};

}  // namespace kivran::testing
