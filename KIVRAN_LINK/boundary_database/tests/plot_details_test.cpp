// Plot details: which plot-file reader a file name selects and what it is asked for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary_database/bc_1d_services.h"
#include "boundary_database/plot_details.h"
#include "core/terminator.h"
#include "core/text.h"
#include "core_services_test.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;

std::string g_call;

void fake_formatted(const std::string&, const std::string& detail, const std::string& fmt, std::span<real>,
                    std::span<real>, int limit, int& count, bool&) {
  g_call = "P " + std::string(core::trim_right(detail)) + " " + fmt;
  count = limit;
}
void fake_numbered(const std::string&, const std::string& kind, const std::string& fmt, int number,
                   std::span<real>, std::span<real>, int, int& count, bool&) {
  g_call = "N " + kind + " " + fmt + " " + std::to_string(number);
  count = 3;
}
void fake_unformatted(const std::string&, const std::string& detail, std::span<real>, std::span<real>, int,
                      int& count, bool&) {
  g_call = "U " + std::string(core::trim_right(detail));
  count = 2;
}

class PlotDetailTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    bd::bc_1d_services().reset();
    bd::bc_1d_services().read_plot_file = &fake_formatted;
    bd::bc_1d_services().find_plot_in_file = &fake_numbered;
    bd::bc_1d_services().rdunfd = &fake_unformatted;
    g_call.clear();
  }
  void TearDown() override {
    bd::bc_1d_services().reset();
    CoreServicesTest::TearDown();
  }
};

TEST_F(PlotDetailTest, FileNameChoosesTheReader) {
  struct Case {
    const char* file;
    const char* detail;
    const char* call;  // empty: no reader called
    int count;
    const char* screen;
  } cases[] = {
      {"run/P_U_levels", "Gauge 1", "P Gauge 1 (a10)", 50, ""},
      {"model.p_f", "X", "P X (a10)", 50, ""},
      {"model.jcf", "HQ#7", "N HQ (a2) 7", 3, ""},
      {"J_run", "HQ#   7", "N HQ (a2) 7", 3, ""},
      {"run.jef", "ab QT#12", "N QT (a2) 12", 3, ""},
      {"I_run", "HQ7", "", -5, "WARNING - Require # deliminator, pltdet"},
      {"I_run", "#12", "", -5, "WARNING - Require # deliminator, pltdet"},
      {"I_run", "H#12", "", -5, "WARNING - Require # deliminator, pltdet"},
      {"I_run", "abcdefghijklmnopqrs#", "", -5, "WARNING - Require # deliminator, pltdet"},
      {"I_run", "HQ#x1", "", -5, "ERRORs reading pdet, readxy"},
      {"U_flows", "Plot A", "U Plot A", 2, ""},
  };
  std::vector<real> x(50), y(50);
  for (const Case& c : cases) {
    g_call.clear();
    const std::size_t before = out().size();
    int count = -5;
    bd::pltdet(c.file, c.detail, x, y, 50, count);
    EXPECT_EQ(g_call, c.call) << c.file << " " << c.detail;
    EXPECT_EQ(count, c.count) << c.file << " " << c.detail;
    EXPECT_NE(out().substr(before).find(c.screen), std::string::npos) << c.detail;
  }
}

TEST_F(PlotDetailTest, UnknownFileKindOrMissingReaderEndsTheRun) {
  std::vector<real> x(5), y(5);
  int count = 0;
  core::ScopedTerminator guard(&core::throwing_terminator);
  EXPECT_THROW(bd::pltdet("results.txt", "A", x, y, 5, count), core::ProcessExit);
  EXPECT_NE(out().find("ERRORs - Can't recognise results.txt\n         Must be J_/I_/P_/U_file (Unix)\n"
                       "         or must be .jef/.jcf/.p_f file (PC)\n"),
            std::string::npos);
  bd::bc_1d_services().rdunfd = nullptr;  // a build without the reader
  EXPECT_THROW(bd::pltdet("U_a", "A", x, y, 5, count), core::ProcessExit);
  EXPECT_NE(out().find("ERROR 0090 - Legacy unformatted plot files are not available in this build."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
