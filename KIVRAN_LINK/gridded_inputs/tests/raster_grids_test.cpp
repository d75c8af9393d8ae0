// Reading ESRI ASCII, binary float and MetDesk grids.

#include <gtest/gtest.h>

#include "grid_test_support.h"

namespace kivran::testing {
namespace {

using RasterRead = GridTest;

// The second file gives the centre of the lower left cell, so half a cell comes off each origin:
// 105 - 10/2 = 100 and 205 - 10/2 = 200. That is why one set of expectations serves both files.
TEST_F(RasterRead, CornerAndCentreOriginsGiveOneGeometry) {
  write_text("corner.asc", "NCOLS 4\nNROWS 3\nXLLCORNER 100\nYLLCORNER 200\nCELLSIZE 10\n"
                               "1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  // Centre keywords, capitals, commas and a row broken over lines; no NODATA_value.
  write_text("centre.asc", "ncols 4\nnrows 3\nxllcenter 105\nyllcenter 205\ncellsize 10\n"
                               "1, 2\n3 4\n5 6 7 8 99 99\n9 10 11 12\n");
  for (const char* name : {"corner.asc", "centre.asc"}) {
    gi::GridHeader h;
    const auto v = read_all(name, h);
    EXPECT_EQ(h.ncols, 4);
    EXPECT_EQ(h.nrows, 3);
    EXPECT_DOUBLE_EQ(h.xll, 100);
    EXPECT_DOUBLE_EQ(h.yll, 200);
    EXPECT_EQ(h.dx, real(10));
    EXPECT_EQ(h.dy, real(10));
    // Neither file names a nodata value, so this is the default the reader fills in.
    EXPECT_EQ(h.nodata, real(-9999));
    // The first data row is the northernmost; values beyond ncols on a line are not read.
    EXPECT_EQ(at(v, h, 3, 1), 1);
    EXPECT_EQ(at(v, h, 3, 4), 4);
    EXPECT_EQ(at(v, h, 2, 1), 5);
    // Rows and columns count from 1, with row 1 in the south: (1, 2) is the second value of the
    // last line written.
    EXPECT_EQ(at(v, h, 1, 2), 10);
    EXPECT_EQ(at(v, h, 1, 4), 12);
  }
  EXPECT_EQ(open_files(), 0u);
}

TEST_F(RasterRead, BinaryGridRowsFromNorthAndLongFileAccepted) {
  // 3 columns by 2 rows: value 10 r + c, so row and column cannot be swapped unnoticed.
  write_flt("g", 3, 2, 0, 0, 5, [](int r, int c) { return 10 * r + c; });
  // Six floats take 24 bytes; with these four more the file is longer than the header calls for,
  // and the surplus must be ignored.
  std::ofstream(path("g.flt"), std::ios::binary | std::ios::app) << "tail";
  gi::GridHeader h;
  const auto v = read_all("g.FLT", h);  // extension in capitals is still the binary grid
  ASSERT_EQ(h.ncols, 3);
  ASSERT_EQ(h.nrows, 2);
  // The value 11 in the southern row shows that the function given to write_flt gets r counted
  // from the south, as at() does, although the file stores the northern row first.
  EXPECT_EQ(at(v, h, 1, 1), 11);
  EXPECT_EQ(at(v, h, 1, 3), 13);
  EXPECT_EQ(at(v, h, 2, 2), 22);
  EXPECT_EQ(open_files(), 0u);
}

// One malformed file and a fragment that must occur in the fatal message. The struct holds bare
// pointers, so a text built at run time has to outlive the table.
struct BadHeader {
  const char* name;
  const char* text;
  const char* message;
};

TEST_F(RasterRead, MalformedFilesEndWithNumberedMessages) {
  // The header keywords and the 2 by 2 data are well formed; only the hundred repeated nodata
  // lines make this file unacceptable.
  const std::string hundred_lines = [] {
    std::string s = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    for (int k = 0; k < 100; ++k) s += "nodata_value -9999\n";
    return s + "1 2\n3 4\n";
  }();
  // In the last case each dimension still fits a 32-bit integer, but their product, 4e18 cells,
  // does not.
  const BadHeader cases[] = {
      {"a.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\n1 2\n3 4\n", "ERROR 2333"},            // no cellsize
      {"b.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 0\n1 2\n3 4\n", "ERROR 2333"},
      {"c.asc", "ncols 2\nnrows 2\nxllcorner 0\ncellsize 1\n1 2\n3 4\n", "ERROR 2333"},  // no y origin
      {"d.asc", "ncols two\nnrows 2\n", "ERROR 2334 - Reading Grid file header information."},
      {"e.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3\n",
       "ERROR 2334 - Reading Grid file data.  Check format"},
      {"f.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 x\n3 4\n", "ERROR 2334 - Reading Grid file data."},
      {"g.asc", hundred_lines.c_str(), "ERROR 2332"},
      // A header that claims more cells than its file can hold stops before the allocation.
      {"h.asc", "ncols 2000000000\nnrows 2000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n",
       "ERROR 2334 - Reading Grid file data."},
  };
  for (const BadHeader& c : cases) {
    write_text(c.name, c.text);
    gi::GridHeader h;
    const std::string text = fatal([&] { read_all(c.name, h); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ":\n" << text;
  }
}

// The first file's 16 data bytes are right for 2 by 2 floats, so the error has to come from the
// header, which stops after cellsize. The second keeps a good header and has only its data
// replaced.
TEST_F(RasterRead, BinaryHeaderEndingAtCellsizeAndShortDataAreErrors) {
  write_text("h1.hdr", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1");
  write_text("h1.flt", std::string(16, '\0'));
  gi::GridHeader h;
  EXPECT_NE(fatal([&] { read_all("h1.flt", h); }).find("ERROR 2334 - Reading Grid file header information."),
            std::string::npos);
  write_flt("h2", 2, 2, 0, 0, 1, [](int, int) { return 1.0; });
  write_text("h2.flt", std::string(12, '\0'));  // three floats of four
  EXPECT_NE(fatal([&] { read_all("h2.flt", h); }).find("ERROR 2334 - Reading Grid file data."), std::string::npos);
}

// Three columns at x = 500, 1500, 2500 of two records (y 900 then 100), per time.
std::string metdesk_block(const std::string& label, double base, int drop_last = 0) {
  std::ostringstream s;
  int n = 0;
  for (double x : {500.0, 1500.0, 2500.0})
    for (double y : {900.0, 100.0}) {
      // The break leaves only the inner loop, but n keeps growing, so later columns stop at once.
      // With drop_last = 1 the record n = 6 is left out and five are written.
      if (++n > 6 - drop_last) break;
      // The second record of each column lies 3 further east (500, then 503), so a reader must
      // accept small shifts in x within one column.
      s << '"' << label << "\",0,0," << base + n << "," << x + (n % 2 == 0 ? 3.0 : 0.0) << "," << y << "\n";
    }
  return s.str();
}

// The spacing of the records gives cells of 1000 by 900 - 100 = 800, and the origin lies half a
// cell beyond the south-west record: 500 - 500 = 0 and 100 - 400 = -300.
TEST_F(RasterRead, MetDeskSeriesGeometryAndOneBlockPerCall) {
  write_text("rain.metdesk", metdesk_block("2024-01-01 00:00", 0) + metdesk_block("2024-01-01 01:00", 100) +
                                 metdesk_block("2024-01-01 02:00", 200));
  gi::GridHeader h;
  std::int32_t format = 0;
  gi::read_grid_header(path("rain.metdesk"), 0, format, h);
  EXPECT_EQ(format, gi::kFormatMetDesk);
  EXPECT_EQ(h.ncols, 3);
  EXPECT_EQ(h.nrows, 2);
  EXPECT_EQ(h.dx, real(1000));
  EXPECT_EQ(h.dy, real(800));
  EXPECT_DOUBLE_EQ(h.xll, 0);
  EXPECT_DOUBLE_EQ(h.yll, -300);
  EXPECT_EQ(h.nodata, real(-9999));
  for (double base : {0.0, 100.0, 200.0}) {
    gi::GridHeader again;
    gi::read_grid_header(path("rain.metdesk"), 0, format, again);  // cached: reads nothing
    // The same unit has to come back, because the position in the open file is what makes each
    // read of values deliver the next block: 1 to 6, then 101 to 106, then 201 to 206.
    EXPECT_EQ(again.unit, h.unit);
    std::vector<real> v(6);
    gi::read_grid_values(path("rain.metdesk"), 0, again.unit, format, v, 3, 2);
    // Records run north to south down each column: record 1 is (row 2, column 1).
    EXPECT_EQ(at(v, h, 2, 1), real(base + 1));
    EXPECT_EQ(at(v, h, 1, 1), real(base + 2));
    EXPECT_EQ(at(v, h, 1, 3), real(base + 6));
  }
}

// No second label follows here, so the end of the file has to close the block. Record 5 is the
// northern one of the third column.
TEST_F(RasterRead, MetDeskOfOneTimeIsAGrid) {
  write_text("one.metdesk", metdesk_block("only", 0));
  gi::GridHeader h;
  const auto v = read_all("one.metdesk", h);
  EXPECT_EQ(h.ncols, 3);
  EXPECT_EQ(h.nrows, 2);
  EXPECT_EQ(at(v, h, 2, 3), real(5));
}

TEST_F(RasterRead, MalformedMetDeskFilesEndWithNumberedMessages) {
  // In the last case the column at 1500 has one record against two at 500; the message gives 2500,
  // the x of the record after it.
  const BadHeader cases[] = {
      // One column or one row: no cell size can be derived.
      {"col.metdesk", "t,0,0,1,500,900\nt,0,0,2,500,100\nu,0,0,1,500,900\n", "ERROR 2334 - Reading MetDesk grid file header"},
      {"row.metdesk", "t,0,0,1,500,900\nt,0,0,2,1500,900\nu,0,0,1,500,900\n", "ERROR 2334 - Reading MetDesk grid file header"},
      {"bad.metdesk", "t,0,0,1,500,900\nt,0,0,x,1500,900\n", "ERROR 2334 - Reading MetDesk grid file header"},
      {"rows.metdesk", "t,0,0,1,500,900\nt,0,0,1,500,100\nt,0,0,1,1500,900\nt,0,0,1,2500,900\n",
       "ERROR 2327 - Reading MetDesk file - number of rows inconsistent at 2500."},
  };
  for (const BadHeader& c : cases) {
    write_text(c.name, c.text);
    // Header calls can be answered from this cache, so it is emptied to make each case read its
    // own file.
    gi::metdesk_grid_cache().reset();
    gi::GridHeader h;
    const std::string text = fatal([&] { read_all(c.name, h); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ":\n" << text;
  }
  // A block one record short pulls the next block's first record in.
  write_text("short.metdesk", metdesk_block("T1", 0) + metdesk_block("T2", 10, 1) + metdesk_block("T3", 20));
  gi::metdesk_grid_cache().reset();
  gi::GridHeader h;
  std::int32_t format = 0;
  gi::read_grid_header(path("short.metdesk"), 0, format, h);
  std::vector<real> v(6);
  // This read takes the complete T1 block and must succeed. The next one wants six records but
  // finds five of T2 and then one of T3.
  gi::read_grid_values(path("short.metdesk"), 0, h.unit, format, v, 3, 2);
  EXPECT_NE(fatal([&] { gi::read_grid_values(path("short.metdesk"), 0, h.unit, format, v, 3, 2); })
                .find("ERROR 2328 - Reading MetDesk file.  Incorrect number of values for time T2."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
