// The end-of-run 1D outputs: the order of the writers, the 1D log's file names, and which
// files are closed afterwards.

#include <gtest/gtest.h>

#include "core/units.h"
#include "fatal_capture.h"
#include "network_outputs/end_outputs_1d.h"
#include "result_store_fixture.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

// Filled by the stub hooks below, which are lambdas without captures and so need a recorder at
// namespace scope. It outlives each test, hence the clear in SetUp.
std::vector<std::string> g_calls;

class EndOutputs1d : public ResultStoreTest {
 protected:
  void SetUp() override {
    ResultStoreTest::SetUp();
    g_calls.clear();
    no::end_outputs_1d_hooks().write_1d_mm_layers = [](int) { g_calls.push_back("layers"); };
    // The stub also writes a line to the unit it is handed, so the content of the .jof shows that
    // the right unit reached the table writer.
    no::end_outputs_1d_hooks().write_1d_result_tables = [](int jof, std::int32_t) {
      g_calls.push_back("tables");
      core::write_unit_line(jof, "TABLES");
    };
    nr::output_file_names().jof_name = "results/M.jof";
    core::open_unit(call_.log_unit, "O ", "results/M.jlf", 0);
    core::open_unit(call_.jof_unit, "O ", "results/M.jof", 0);
    call_.settings = settings();
  }
  // The end-of-run call leaves the log open, so it is closed here; tests that read the log have
  // already closed it by then.
  void TearDown() override {
    core::close_unit(call_.log_unit);
    no::end_outputs_1d_hooks().reset();
    ResultStoreTest::TearDown();
  }
  no::EndOutputs1dCall call_;
};

TEST_F(EndOutputs1d, WritesInOrderAndClosesThe1dFiles) {
  call_.settings.horizontal = true;
  call_.text_results = true;
  core::open_unit(call_.horizontal_unit, "O ", "results/M.csv", 0);
  EXPECT_FALSE(no::write_1d_end_outputs(call_));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"layers", "tables"}));
  // A unit number of 0 marks a closed file; both were opened before the call.
  EXPECT_EQ(call_.horizontal_unit, 0);
  EXPECT_EQ(call_.jof_unit, 0);
  EXPECT_EQ(read_lines(dir_ / "results/M.jof"), std::vector<std::string>{"TABLES"});
  // Complete and closed: three sections without the integral flows (3 nodes, 2 channels each).
  EXPECT_EQ(read_lines(dir_ / "results/M.csv").size(), 3u * 2 + 3 + 2 + 2);
  const std::string o = out();
  const std::size_t a = o.find("\nWriting 1D GIS output files...\n"), b = o.find("Writing 1D .csv output files...\n"),
                    c = o.find("Writing 1D_MB.csv file...\n"), d = o.find("Writing 1D results to .jof file...\n");
  // npos is the largest size_t, so the chain together with d != npos also proves that all four
  // messages were found.
  EXPECT_TRUE(a < b && b < c && c < d && d != std::string::npos) << o;
  core::close_unit(call_.log_unit);
  const auto log = read_lines(dir_ / "results/M.jlf");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "");
  EXPECT_EQ(log[1], "Writing 1D GIS output files...");
  EXPECT_EQ(log[2], "JOLDA Input from file . model/M.jcf");
  EXPECT_EQ(log[3], "JOLDA Text output ..... results/M.jof");
  EXPECT_EQ(log[4], "JOLDA CSV output ...... results/M_1d_MB.csv");
}

// Without JOF among the formats the tables are not written, though the .jof is named; the
// plot-folder layout reports that it wrote the structure maxima.
TEST_F(EndOutputs1d, WithoutTextResults) {
  EXPECT_TRUE(no::write_1d_end_outputs(call_));
  EXPECT_EQ(g_calls, std::vector<std::string>{"layers"});
  // SetUp has already created the .jof, so it stays empty unless the table writer runs.
  EXPECT_TRUE(read_lines(dir_ / "results/M.jof").empty());
  EXPECT_TRUE(fs::exists(dir_ / "ts/csv/M_1d_H.csv"));
  core::close_unit(call_.log_unit);
  EXPECT_EQ(read_lines(dir_ / "results/M.jlf")[3], "JOLDA Text output ..... results/M.jof");
}

TEST_F(EndOutputs1d, MissingLayerWriterEndsTheRun) {
  // The table hook stays set, so the error can only come from the layer writer.
  no::end_outputs_1d_hooks().write_1d_mm_layers = nullptr;
  const std::string text = fatal_console_text(out_, [&] { no::write_1d_end_outputs(call_); });
  EXPECT_NE(text.find("ERROR 0090 - The 1D maximum and minimum layers are not available in this build."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
