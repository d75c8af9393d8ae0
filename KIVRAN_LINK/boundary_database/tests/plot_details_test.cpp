// Plot details: the file's name chooses the plot-file reader, and the plot detail names the
// curve it reads, from plot files written here.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "boundary_database/plot_details.h"
#include "core/numbers.h"
#include "core/terminator.h"
#include "core/text.h"
#include "core_services_test.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;

// Writes small plot files into a scratch folder and has pltdet read curves back from them,
// checking the point count, the second point and the screen text. The fixture gives a fresh folder
// and row and file writers; write_plot_files must run first in a test that uses the three stored
// paths, which stay empty until then. The first test walks a table of file and detail pairs
// through one call each, and the second gives a file name of no known kind and expects the run to
// end.
class PlotDetailTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    // Turned off so that a test which ends the run is not held up by a prompt.
    core::exit_state().prompt_at_exit = false;
    dir_ = scratch_dir();
  }
  std::string write(const std::string& name, const std::vector<std::string>& lines) {
    const std::string file = (dir_ / name).string();
    std::ofstream f(file);
    // The lines carry a carriage return before the line feed, so the formatted readers must cope
    // with it at the end of a field.
    for (const std::string& l : lines) f << l << "\r\n";
    return file;
  }
  static std::string row(std::initializer_list<double> v) {
    std::string line;
    // Values are joined with no separator, so the width passed to edit_f is what keeps the columns
    // apart.
    for (const double x : v) line += core::edit_f(x, 10, 2);
    return line;
  }
  // One curve by name (formatted), one by kind and number (numbered), one by name in
  // length-framed records (unformatted): each a flow series of three points.
  void write_plot_files() {
    // The 1 sits in column 80: 75 blanks and then a field of five.
    formatted_ = write("run_P_flows.txt", {"run title", std::string(75, ' ') + "    1", "Gauge 1", "    3",
                                           row({0, 1, 2}), row({0.5, 4, 1.5})});
    numbered_ = write("run_I_flows.txt", {"run title", "QT    12    3", row({0, 1, 2}), row({0.5, 3, 1})});
    std::string bytes;
    // A record is its bytes between two copies of their length, as Fortran writes unformatted
    // sequential files.
    const auto record = [&](const std::string& r) {
      const auto n = static_cast<std::int32_t>(r.size());
      bytes.append(reinterpret_cast<const char*>(&n), 4).append(r).append(reinterpret_cast<const char*>(&n), 4);
    };
    record(std::string(80, 'T'));
    std::string header;
    const std::int32_t number = 7, points = 3, xt = 0, yt = 0;
    header.append(reinterpret_cast<const char*>(&number), 4).append(core::pad("Plot A", 16));
    for (const std::int32_t v : {points, xt, yt}) header.append(reinterpret_cast<const char*>(&v), 4);
    record(header);
    // Points are stored in the build's own real, so the bytes written change width with the build.
    const std::vector<real> t{0, 1, 2}, q{1, 2, 3};
    record(std::string(reinterpret_cast<const char*>(t.data()), t.size() * sizeof(real)));
    record(std::string(reinterpret_cast<const char*>(q.data()), q.size() * sizeof(real)));
    unformatted_ = (dir_ / "run_U_flows.bin").string();
    // Binary mode keeps newline bytes inside the numbers from being translated, and the temporary
    // stream closes the file at the end of the statement.
    std::ofstream(unformatted_, std::ios::binary) << bytes;
  }
  fs::path dir_;
  std::string formatted_, numbered_, unformatted_;
};

TEST_F(PlotDetailTest, FileNameChoosesTheReaderAndTheDetailTheCurve) {
  write_plot_files();
  // The refused details cover no #, a # with nothing before it, and a # that comes only as the
  // twentieth character. A good detail whose curve is absent gives a count of 0 instead of leaving
  // it.
  struct Case {
    std::string file;
    const char* detail;
    int count;       // -5: left as it was
    double second;   // the second point's value when read
    const char* screen;
  } cases[] = {
      {formatted_, "Gauge 1", 3, 4, ""},
      {numbered_, "QT#12", 3, 3, ""},
      {numbered_, "QT#   12", 3, 3, ""},  // blanks in the number field are ignored
      {numbered_, "QT#13", 0, 0, "Could not find or read data for    QT   13"},
      {numbered_, "QT12", -5, 0, "WARNING - Require # deliminator, pltdet"},
      {numbered_, "#12", -5, 0, "WARNING - Require # deliminator, pltdet"},
      {numbered_, "abcdefghijklmnopqrs#", -5, 0, "WARNING - Require # deliminator, pltdet"},
      {numbered_, "QT#x1", -5, 0, "ERRORs reading pdet, readxy"},
      {unformatted_, "Plot A", 3, 2, ""},
      {formatted_, "Gauge 9", 0, 0, "WARNING - End of File Encountered"},
  };
  for (const Case& c : cases) {
    std::vector<real> x(50, -1), y(50, -1);
    // Output gathers over the whole loop, so the search starts where this case began; otherwise an
    // earlier case's warning could satisfy a later one.
    const std::size_t before = out().size();
    int count = -5;
    bd::pltdet(c.file, c.detail, x, y, 50, count);
    EXPECT_EQ(count, c.count) << c.file << " " << c.detail;
    if (c.count == 3) {
      EXPECT_EQ(x[1], real(1)) << c.detail;
      EXPECT_EQ(y[1], static_cast<real>(c.second)) << c.detail;
    }
    // An empty expected text is found in whatever was printed, so those rows put no demand on the
    // screen.
    EXPECT_NE(out().substr(before).find(c.screen), std::string::npos) << c.detail;
  }
}

TEST_F(PlotDetailTest, UnknownFileKindEndsTheRun) {
  std::vector<real> x(5), y(5);
  int count = 0;
  // Turns the end of the process into an exception, which lets the test go on to check the
  // message.
  core::ScopedTerminator guard(&core::throwing_terminator);
  EXPECT_THROW(bd::pltdet("results.txt", "A", x, y, 5, count), core::ProcessExit);
  EXPECT_NE(out().find("ERRORs - Can't recognise results.txt\n         Must be J_/I_/P_/U_file (Unix)\n"
                       "         or must be .jef/.jcf/.p_f file (PC)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
