// Boundary data chosen by the run's events: a database row whose source and column labels
// hold event texts is read with the events' values, on every scheme, and a batch run whose
// event names a missing file stops with its message instead of waiting at a prompt. The
// global rainfall's parameters, read alike by every scheme's boundary reader, and the event
// lines of a boundary file that the run's event source forbids.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"
#include "terminal_run.h"

namespace kivran::testing {
namespace {

// The volume the run's account booked as coming in and the volume it holds at its end (m3):
// the classic scheme's _MB2D.csv, the grid solver's and the quadtree's _MB_VELIX.csv.
struct Booked {
  double in = 0, held = 0;
};
Booked booked(const ModelRun& r, const std::string& name, bool classic) {
  Booked b;
  if (classic) {
    std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(name + "_MB2D.csv"));
    b.in = sum_of(mb["SS V In"]);
    if (!mb["Total V"].empty()) b.held = mb["Total V"].back();
    return b;
  }
  const std::vector<std::vector<double>> rows = account_rows(r.lines(name + "_MB_VELIX.csv"));
  for (const std::vector<double>& row : rows) b.in += row.at(kAccountSourcesIn);
  if (!rows.empty()) b.held = rows.back().at(kAccountTotal);
  return b;
}

// The scheme a scenario chooses; its name ends the run's output names.
struct Scheme {
  const char* name;
  const char* switches;
  const char* suffix;
  bool classic;
};
constexpr Scheme kSchemes[] = {{"classic", "-b -nmb", "", true},
                               {"grid solver", "-b -nmb -s1 GRID", "_GRID", false},
                               {"quadtree", "-b -nmb -s1 QT", "_QT", false}};

// inflow_Q100.csv by hand: its Q column (0, 4, 6, 2 m3/s at 0, 0.25, 0.5 and 1 h) brings
// 3.75 m3/s.h, its Q_100 column (0, then 2 m3/s from 0.25 h) 1.75 m3/s.h. "event" takes Q
// through ~e1~ -> Q100; "paired" takes Q_100 through ~e1~ -> Q~e2~, then ~e2~ -> 100, which
// only the table's order reaches (the other order would leave ~e2~ in the file name).
TEST(BoundaryEvents, TheEventsChooseTheDatabaseRowsFileOnEveryScheme) {
  const double tolerance = kModelPrecision == std::string("DP") ? 0.001 : 0.005;
  const struct {
    const char* control_file;
    double volume;
  } cases[] = {{"event", 3.75 * 3600.0}, {"paired", 1.75 * 3600.0}};
  for (const Scheme& s : kSchemes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(s.name) + " " + c.control_file);
      const ModelRun r = run_model("bc_events", std::string(c.control_file) + ".kcf", s.switches);
      ASSERT_EQ(r.status, 0) << r.console;
      EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
      EXPECT_NE(r.console.find("inflow_Q100.csv"), std::string::npos);
      const Booked b = booked(r, std::string(c.control_file) + s.suffix, s.classic);
      EXPECT_NEAR(b.in, c.volume, tolerance * c.volume);
      EXPECT_NEAR(b.held, c.volume, tolerance * c.volume);
    }
  }
}

// rain.csv by hand: 10 mm in each half hour; an initial loss of 4 mm leaves 6 and 10 mm, and
// an area factor of 2 set before the rainfall boundary 32 mm over the 5,400 m2 basin: the
// account books 172.8 m3 coming in. Set after the boundary, the factor stops the classic and grid runs (ERROR 2461);
// the quadtree's reader takes it for later boundaries only, so its rain stays 16 mm (86.4
// m3). A factor that is no number stops every scheme with the line quoted.
TEST(BoundaryEvents, TheGlobalRainfallParametersOnEveryScheme) {
  const double tolerance = kModelPrecision == std::string("DP") ? 0.001 : 0.005;
  const std::string late = "ERROR 2461 - \"Global Rainfall Area Factor\" applied after \"Global Rainfall BC\".";
  const std::string unread = "ERROR 2052 - Reading Global Rainfall parameter.";
  const struct {
    const char* control_file;
    double volume[3];            // per scheme; 0: the run stops with the messages
    const std::string* message[3];
    const char* detail;
  } cases[] = {
      {"rain", {172.8, 172.8, 172.8}, {nullptr, nullptr, nullptr}, ""},
      {"late", {0, 0, 86.4}, {&late, &late, nullptr}, ""},
      {"unread", {0, 0, 0}, {&unread, &unread, &unread}, "Incorrect Data = Global Rainfall Area Factor == wide"},
  };
  for (std::size_t k = 0; k < std::size(kSchemes); ++k) {
    const Scheme& s = kSchemes[k];
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(s.name) + " " + c.control_file);
      const ModelRun r = run_model("bc_events", std::string(c.control_file) + ".kcf", s.switches);
      if (c.message[k] != nullptr) {
        EXPECT_NE(r.status, 0);
        const std::size_t at = r.console.find(*c.message[k]);
        ASSERT_NE(at, std::string::npos) << r.console;
        EXPECT_NE(r.console.find(c.detail, at), std::string::npos) << r.console;
        continue;
      }
      ASSERT_EQ(r.status, 0) << r.console;
      EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
      EXPECT_NEAR(booked(r, std::string(c.control_file) + s.suffix, s.classic).in, c.volume[k],
                  tolerance * c.volume[k]);
    }
  }
}

// One rainfall object read alike by every scheme's reader: its region over the six cells
// whose centres lie in x 20 to 50 m and y 10 to 30 m takes rain.csv's 20 mm times its factors
// 2 and 1.5, 6 x 100 m2 x 0.06 m = 36 m3, and the quadtree's reader names the six cells.
TEST(BoundaryEvents, ARainfallObjectTakesTheSameCellsOnEveryScheme) {
  const double tolerance = kModelPrecision == std::string("DP") ? 0.001 : 0.005;
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.name);
    const ModelRun r = run_model("bc_events", "storm.kcf", s.switches);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
    const Booked b = booked(r, std::string("storm") + s.suffix, s.classic);
    EXPECT_NEAR(b.in, 36.0, tolerance * 36.0);
    EXPECT_NEAR(b.held, 36.0, tolerance * 36.0);
    if (std::string(s.suffix) == "_QT")
      EXPECT_NE(r.console.find("Region object RF boundary with name: Storm selected 6 potential cells."),
                std::string::npos)
          << r.console;
  }
}

// A boundary file's own event text after the run's event source stops every scheme before
// any boundary is read, and the message reaches the messages file as well as the console.
TEST(BoundaryEvents, AnEventTextAfterTheEventSourceStopsEveryScheme) {
  const std::string message = "ERROR 0035 - Cannot use \"BC Event Text\" if \"BC Event Source\" has been used.";
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.name);
    const ModelRun r = run_model("bc_events", "own_event.kcf", s.switches);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find(message), std::string::npos) << r.console;
    const std::string messages = "own_event" + std::string(s.suffix) + "_messages.csv";
    ASSERT_TRUE(r.has(messages)) << r.console;
    EXPECT_NE(r.text(messages).find(" 0035,"), std::string::npos) << r.text(messages);
  }
}

// The missing event file with a terminal on standard input and nobody at it: the batch run
// asks no file name; it reports the file and ends with status 1. The pseudo-terminal's input
// never ends (a sleep feeds it), so a prompt would wait until the kill timeout.
TEST(BoundaryEvents, ABatchRunWithAMissingEventFileStopsWithoutWaiting) {
  if (!have_program("script") || !have_program("timeout")) GTEST_SKIP() << "script or timeout not installed";
  const fs::path dir = scratch_dir() / "bc_events";
  fs::copy(data_dir() / "bc_events", dir, fs::copy_options::recursive);
  const struct {
    const char* switches;
    const char* error;
  } cases[] = {{"-b -nmb", "ERROR 0009 - No file name given for missing file"}, {"-b", "CHECK 0008 - "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    const ModelRun r = run_in_terminal(dir, std::string(c.switches) + " missing.kcf");
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find("inflow_Q500.csv"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(c.error), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("file name?"), std::string::npos) << r.console;
  }
}

}  // namespace
}  // namespace kivran::testing
