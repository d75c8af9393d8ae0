// Curves read back from formatted and unformatted plot files written here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "kivran/real.h"
#include "structure_hydraulics/plot_readers.h"
#include "structure_test.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;

// Writes plot files in four layouts and checks the curve that comes back in x and y, together with
// the count and the messages. Three layouts are text, built from lines by write() and values();
// the fourth is binary and is put together by the derived fixture. x and y hold nine entries
// preset to -1, and the tests reuse them from call to call, so a check is sound just for the
// entries that the latest count covers. A failed search gives a count of 0, while exists tells
// whether there was a file at all.
class PlotReaders : public StructureTest {
 protected:
  std::string write(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream f(path(name));
    // Lines end with a carriage return as well, which must not become part of a name or of the
    // last number.
    for (const std::string& l : lines) f << l << "\r\n";
    return path(name);
  }
  // Values eight to a line in fields of `w` columns.
  static std::vector<std::string> values(const std::vector<double>& v, int w) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < v.size(); ++i) {
      line += core::edit_f(v[i], w, 2);
      if (i % 8 == 7) {
        lines.push_back(line);
        line.clear();
      }
    }
    // Just an unfinished line is written here, so eight values leave no empty line behind them.
    if (!line.empty()) lines.push_back(line);
    return lines;
  }
  std::vector<real> x = std::vector<real>(9, -1), y = std::vector<real>(9, -1);
  std::int32_t count = -1;
  bool exists = false;
};

TEST_F(PlotReaders, LayoutNByName) {
  std::vector<std::string> l{"title", std::string(75, ' ') + "    1", "OTHER", "other's title", "    2"};
  for (auto& s : values({1, 2}, 10)) l.push_back(s);
  for (auto& s : values({3, 4}, 10)) l.push_back(s);
  l.push_back("CURVE1    extra text");
  l.push_back("    3");
  for (auto& s : values({0, 1, 2}, 10)) l.push_back(s);
  l.push_back("       5.0       6.0         7");  // a whole number without its point
  const std::string file = write("a.plt", l);
  // The part from # on takes no part in the comparison, so this finds CURVE1.
  sh::read_plot_file(file, "CURVE1#2", 10, x, y, 9, count, exists);
  EXPECT_TRUE(exists);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(x[2], 2);
  EXPECT_EQ(y[2], 7);
  // A blank name reads the curve whose points count is on line 5.
  sh::read_plot_file(file, " ", 10, x, y, 9, count, exists);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(y[1], 4);
  // Only ten columns are compared: a longer name is never found.
  sh::read_plot_file(file, "CURVE1    extra", 10, x, y, 9, count, exists);
  EXPECT_EQ(count, 0);
  EXPECT_NE(out().find("WARNING - End of File Encountered"), std::string::npos);
  // Capacity: exactly enough, then one short.
  sh::read_plot_file(file, "CURVE1", 10, x, y, 3, count, exists);
  EXPECT_EQ(count, 3);
  sh::read_plot_file(file, "CURVE1", 10, x, y, 2, count, exists);
  // A curve that does not fit is refused as a whole, not cut to the two points allowed.
  EXPECT_EQ(count, 0);
  EXPECT_NE(out().find("Data limit exceeded: Requested 3  Allowed 2"), std::string::npos);
  sh::read_plot_file(path("none.plt"), "CURVE1", 10, x, y, 2, count, exists);
  EXPECT_FALSE(exists);
  EXPECT_NE(out().find("NO PLOT - Plot file does not exist" + path("none.plt")), std::string::npos);
}

TEST_F(PlotReaders, LayoutYByCurveNumber) {
  std::vector<std::string> l{"title", "         2         9"};
  for (int c = 1; c <= 2; ++c) {
    l.push_back("curve " + std::to_string(c));
    std::vector<double> v;
    for (int i = 0; i < 9; ++i) v.push_back(c * 10 + i);
    // Nine values take two lines, so reaching curve 2 means passing over two data lines of curve 1
    // and not one.
    for (auto& s : values(v, 12)) l.push_back(s);
  }
  const std::string file = write("y.plt", l);
  // The letter after # selects the layout and the number, here behind blanks, selects the curve.
  sh::read_plot_file(file, "H#Y    2", 10, x, y, 9, count, exists);
  ASSERT_EQ(count, 9);
  EXPECT_EQ(y[0], 20);
  EXPECT_EQ(y[8], 28);
  EXPECT_EQ(x[8], 8);
  // Curve number 0 gives the first curve.
  sh::read_plot_file(file, "H#Y0", 10, x, y, 9, count, exists);
  ASSERT_EQ(count, 9);
  EXPECT_EQ(y[0], 10);
  sh::read_plot_file(file, "H#Y3", 10, x, y, 9, count, exists);
  EXPECT_EQ(count, 0);
  EXPECT_NE(out().find("THERE ISN'T A 3 PLOT, No. plots = 2"), std::string::npos);
}

TEST_F(PlotReaders, LayoutKByKindAndNumber) {
  // The lines with QT hold the kind, the number and the point count. The single point of number 11
  // has to be passed over to reach number 12.
  std::vector<std::string> l{"run title", "QT    11    1", "      9.00", "      8.00", "QT    12    2"};
  for (auto& s : values({0, 60}, 10)) l.push_back(s);
  for (auto& s : values({1.5, 2.5}, 10)) l.push_back(s);
  const std::string file = write("run_I_Q.plt", l);
  sh::find_plot_in_file(file, "QT", 2, 12, x, y, 9, count, exists);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(x[1], 60);
  EXPECT_EQ(y[1], real(2.5));
  EXPECT_NE(out().find("run title"), std::string::npos);
  sh::find_plot_in_file(file, "QT", 2, 13, x, y, 9, count, exists);
  EXPECT_EQ(count, 0);
  EXPECT_NE(out().find("Could not find or read data for    QT   13"), std::string::npos);
}

// An unformatted file: the title record, then per curve a header and its axis blocks.
class UnformattedPlot : public PlotReaders {
 protected:
  std::string bytes;
  // A record stands between two copies of its length in bytes, four bytes each, as Fortran writes
  // unformatted sequential files.
  void record(const std::string& r) {
    const auto n = static_cast<std::int32_t>(r.size());
    bytes.append(reinterpret_cast<const char*>(&n), 4).append(r).append(reinterpret_cast<const char*>(&n), 4);
  }
  // The header is 32 bytes long: the number, a name padded to 16, the point count and the types of
  // the x and y axes.
  void header(std::int32_t number, const std::string& name, std::int32_t n, std::int32_t xt, std::int32_t yt) {
    std::string r(reinterpret_cast<const char*>(&number), 4);
    r += core::pad(name, 16);
    for (std::int32_t v : {n, xt, yt}) r.append(reinterpret_cast<const char*>(&v), 4);
    record(r);
  }
  void reals(const std::vector<real>& v) {
    // The values are stored in the size of real, so the file fits the precision of the build.
    record(std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(real)));
  }
  std::string save() {
    // Binary mode keeps bytes that happen to equal a line end from being changed on some
    // platforms.
    std::ofstream f(path("u.plt"), std::ios::binary);
    f << bytes;
    return path("u.plt");
  }
};

TEST_F(UnformattedPlot, CurvesByNumberOrName) {
  const std::size_t open_before = core::unit_table().files.size();
  record(std::string(80, 'T'));
  header(7, "H_IN", 2, 0, 0);
  reals({1, 2});
  reals({3, 4});
  record("short");  // not a header: passed over
  // Type 0 stores all values. Here x has type 2 and no block, which gives 0, 1, 2, and y has type
  // 1, a start of 5 and a step of 0.5, which gives 5, 5.5, 6.
  header(12, "Q12 outflow", 3, 2, 1);
  reals({5, real(0.5)});
  // No axis block follows, as the unknown type 7 has to stop the reader first.
  header(13, "bad", 3, 7, 0);
  const std::string file = save();
  // Text that is a number selects by curve number, with blanks around it ignored; other text is
  // matched against the start of the name.
  sh::rdunfd(file, " 12 ", x, y, 9, count, exists);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(x, (std::vector<real>{0, 1, 2, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(y[2], 6);
  EXPECT_EQ(y[1], real(5.5));
  sh::rdunfd(file, "Q12", x, y, 9, count, exists);
  EXPECT_EQ(count, 3);
  sh::rdunfd(file, "H_", x, y, 9, count, exists);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(y[1], 4);
  sh::rdunfd(file, "13", x, y, 9, count, exists);
  EXPECT_EQ(count, 0);
  EXPECT_NE(out().find("WARNING - Incorrect data fmt type, 7, rdunfd"), std::string::npos);
  sh::rdunfd(file, "99", x, y, 9, count, exists);
  EXPECT_EQ(count, 0);
  EXPECT_NE(out().find("WARNING - End of File Encountered, " + file), std::string::npos);
  sh::rdunfd(file, "12", x, y, 2, count, exists);
  EXPECT_EQ(count, 0);
  // Success, wrong type, end of file and too little room have all been met by now, so a file left
  // open on one of these paths shows up here.
  EXPECT_EQ(core::unit_table().files.size(), open_before);  // every path closed its file
}

TEST_F(PlotReaders, NonBlankPositions) {
  EXPECT_EQ(sh::first_nonblank("  ab "), 3);
  EXPECT_EQ(sh::last_nonblank("  ab ", 5), 4);
  // For blank text the first position is one past the end and the last is 0, so first greater than
  // last means there is nothing to read.
  EXPECT_EQ(sh::first_nonblank("   "), 4);
  EXPECT_EQ(sh::last_nonblank("   ", 3), 0);
}

}  // namespace
}  // namespace kivran::testing
