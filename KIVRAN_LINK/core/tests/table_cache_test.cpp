/*
 * Checks the binary cache that stands in for .csv and .ts1 tables, from naming the cache file to
 * reading its values back. xf_is_current derives the cache path from the source and tells whether
 * that cache can be used, build_xf_cache converts the source, and read_xf_table loads the result;
 * read_table_through_cache joins these steps. File ages are set by hand so that the newer-than
 * checks do not depend on how fast a test runs. Conversions that must end the run are called
 * through exit_status_of, which yields the exit status. Expected sizes and extensions follow
 * kRealBytes, so the tests hold for either real width.
 */
#include "core/table_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/paths.h"
#include "core/shared_files.h"
#include "core/text.h"
#include "kivran/real.h"
#include "line_reader_fixture.h"

namespace kivran::core::testing {
namespace {

namespace fs = std::filesystem;
using kivran::testing::data_dir;
using kivran::testing::read_lines;
using kivran::testing::write_text;

// Gives the extension of the width this build does not use: ".xf4" when reals have 8 bytes, ".xf8"
// otherwise.
std::string other_extension() { return kRealBytes == 8 ? ".xf4" : ".xf8"; }

// Moves the file's modification time into the past, so a test can decide which of source and cache
// is newer without waiting.
void set_age(const std::string& file, int seconds_ago) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

class TableCacheTest : public EngineStateTest {
 protected:
  // Copies a fixture into the scratch folder; returns its path there.
  std::string fixture(const std::string& name) {
    const std::string to = path(name);
    fs::copy_file(data_dir() / "table_cache" / name, to);
    return to;
  }
  // The cache path of a source, as the boundary reader asks for it.
  std::string cache_of(const std::string& src, std::string_view suffix = "") {
    // The path starts empty so that the folder is taken from the source. The answer of
    // xf_is_current is ignored here, but if the cache already exists the call can print its check
    // message, so tests comparing console text clear the output afterwards.
    std::string cache;
    xf_is_current(0, src, cache, xf_cache_extension(), suffix);
    return cache;
  }
  // Where that cache lies on this machine.
  static std::string host(const std::string& cache) { return to_host_path(cache); }
  // An empty text from read_xf_table means success; otherwise it holds the reason, which the
  // failed expectation then shows.
  XfTable read_back(const std::string& cache) {
    XfTable t;
    EXPECT_EQ(read_xf_table(cache, xf_cache_extension(), t), "");
    return t;
  }
};

// The cache keeps the source's full file name, extension included, and puts the suffix between
// that name and the cache extension. Derived paths come out with forward slashes.
TEST(TableCachePathTest, CacheLiesInTheXfSubfolder) {
  std::string cache;
  EXPECT_FALSE(xf_is_current(0, "..\\bc_dbase\\flows.csv", cache, ".xf8", ""));
  EXPECT_EQ(cache, "../bc_dbase/xf/flows.csv.xf8");
  cache.clear();
  EXPECT_FALSE(xf_is_current(0, "..\\bc_dbase\\flows.csv", cache, ".xf8", "_A"));
  EXPECT_EQ(cache, "../bc_dbase/xf/flows.csv_A.xf8");
  // A cache path given by the caller supplies the folder.
  cache = "other\\place.csv";
  // Only the folder of the given path is used: "place.csv" is dropped, and the file name comes
  // from the source with its letter case kept.
  EXPECT_FALSE(xf_is_current(0, "bc\\Flows.CSV", cache, ".xf4", ""));
  EXPECT_EQ(cache, "other/xf/Flows.CSV.xf4");
  // A source that is itself a cache is used as it is.
  cache.clear();
  // The extension is matched without regard to case, and the path is handed back untouched,
  // backslashes included.
  EXPECT_TRUE(xf_is_current(0, "bc\\xf\\flows.csv.XF8", cache, ".xf8", ""));
  EXPECT_EQ(cache, "bc\\xf\\flows.csv.XF8");
  EXPECT_EQ(xf_cache_extension(), kRealBytes == 8 ? ".xf8" : ".xf4");
}

TEST_F(TableCacheTest, CsvConvertsAndReadsBack) {
  const std::string src = fixture("flows.csv");
  const std::string cache = cache_of(src);
  int log = 0;
  open_unit(log, "O ", path("run.log"), 1);
  build_xf_cache(log, src, cache, 1, xf_cache_extension());
  close_unit(log);

  std::vector<std::string> expected = read_lines(data_dir() / "table_cache" / "flows_conversion.log");
  // The stored log cannot know the scratch folder, so its first line is replaced by one with this
  // run's source path.
  expected[0] = "Converting .csv file to xf: " + src;
  EXPECT_EQ(read_lines(path("run.log")), expected);
  EXPECT_NE(console().find("Scanning number of lines of lines in .csv file.\n"), std::string::npos);
  // Written under the run's own name beside the cache, then renamed onto it.
  EXPECT_FALSE(fs::exists(host(part_file_name(cache))));

  // Layout: 20 integers, 20 reals, 4 counts, 4 names of 1000 bytes, 3 x 4 values.
  const std::uintmax_t size = 80 + 20 * kRealBytes + 16 + 4000 + 12 * kRealBytes;
  // With 8-byte reals this is 80 + 160 + 16 + 4000 + 96 = 4352 bytes, with 4-byte reals 4224. An
  // exact match shows that no padding or record markers are written between the blocks.
  EXPECT_EQ(fs::file_size(host(cache)), size);
  std::ifstream raw(host(cache), std::ios::binary);
  std::int32_t header[20];
  raw.read(reinterpret_cast<char*>(header), sizeof header);
  // The checked integers include the real width at index 1, the row and column counts at 2 and 3,
  // and the kind of source at 4; indexes 5 and 19 hold -1.
  EXPECT_EQ(header[0], 1);
  EXPECT_EQ(header[1], kRealBytes);
  EXPECT_EQ(header[2], 3);
  EXPECT_EQ(header[3], 4);
  EXPECT_EQ(header[4], kXfSourceCsv);
  EXPECT_EQ(header[5], -1);
  EXPECT_EQ(header[19], -1);

  const XfTable t = read_back(cache);
  EXPECT_EQ(t.row_count, 3);
  EXPECT_EQ(t.column_count, 4);
  // The third column counts 0 although its rows 2 and 3 hold values, because its first row is
  // missing. A count is therefore not the number of values present in a column.
  EXPECT_EQ(t.counts, (std::vector<std::int32_t>{3, 3, 0, 3}));
  // Header names are stored as they stand between the commas, with leading blanks and quotes.
  EXPECT_EQ(t.names, (std::vector<std::string>{"Time", "Flow A", "Flow B", " \"Level\""}));
  const double expected_values[4][3] = {{0, 1, 2}, {1.5, 2.5, 3.5}, {kXfMissing, 3, 4}, {10, 11, 12}};
  // value() takes the row and column counted from 1, while the expected array is indexed by column
  // first and from 0.
  for (int c = 1; c <= 4; ++c)
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(t.value(r, c), expected_values[c - 1][r - 1]);
}

TEST_F(TableCacheTest, CurrentCacheIsUsedAndStaleOneRebuilt) {
  const std::string src = fixture("flows.csv");
  const std::string cache = cache_of(src);
  EXPECT_TRUE(console().empty());  // no cache yet: no message
  build_xf_cache(0, src, cache, 1, xf_cache_extension());
  // An older source makes the cache the newer of the two, whatever the time resolution of the file
  // system.
  set_age(src, 100);

  // Emptying the captured output lets the next comparison cover the message of this one call.
  out_.str("");
  std::string found;
  EXPECT_TRUE(xf_is_current(0, src, found, xf_cache_extension(), ""));
  EXPECT_EQ(found, cache);
  EXPECT_EQ(console(), "\nChecking if " + cache + " file is newer...it is\n");

  // The source saved again after its cache (or in the same second): rebuilt.
  set_age(host(cache), 100);
  // The ages are now swapped: the cache is 100 seconds old and the source new, so the same call
  // must turn the cache down.
  set_age(src, 0);
  out_.str("");
  found.clear();
  EXPECT_FALSE(xf_is_current(0, src, found, xf_cache_extension(), ""));
  EXPECT_EQ(console(), "\nChecking if " + cache + " file is newer...it isn't\n");

  // A cache whose source has gone is still used.
  fs::remove(src);
  found.clear();
  // The cache is still 100 seconds old here, so its age plays no part once there is no source to
  // compare it with.
  EXPECT_TRUE(xf_is_current(0, src, found, xf_cache_extension(), ""));
}

TEST_F(TableCacheTest, CacheOfTheOtherWidthOrCutShortIsRefused) {
  const std::string src = fixture("flows.csv");
  const std::string cache = cache_of(src);
  // A cache written with the other width under this build's name.
  build_xf_cache(0, src, cache, 1, other_extension());
  // The cache is made newer than its source, so the refusal below can only come from its content
  // and not from its age.
  set_age(src, 100);
  const std::string check = "\nCHECK 0175 xf file appears to be incomplete, skipping: " + cache + "\n";
  out_.str("");
  std::string found;
  EXPECT_FALSE(xf_is_current(0, src, found, xf_cache_extension(), ""));
  EXPECT_EQ(console(), check);
  XfTable t;
  // 12 minus the width gives the other width: 4 for 8 and 8 for 4.
  EXPECT_EQ(
      read_xf_table(cache, xf_cache_extension(), t),
      "holds " + std::to_string(12 - kRealBytes) + "-byte reals, expected " + std::to_string(kRealBytes));

  // A whole header but the values cut short, and a file below 160 bytes.
  build_xf_cache(0, src, cache, 1, xf_cache_extension());
  set_age(src, 100);
  // Both sizes are worked out before the first pass cuts the file: one byte short of the whole,
  // then 100 bytes, which is less than the header even with 4-byte reals (80 + 80).
  for (std::uintmax_t size : {fs::file_size(host(cache)) - 1, std::uintmax_t{100}}) {
    fs::resize_file(host(cache), size);
    out_.str("");
    found.clear();
    EXPECT_FALSE(xf_is_current(0, src, found, xf_cache_extension(), ""));
    EXPECT_EQ(console(), check);
    EXPECT_NE(read_xf_table(cache, xf_cache_extension(), t), "");
  }
}

TEST_F(TableCacheTest, StaleCacheIsRebuiltBeforeItIsRead) {
  const std::string src = path("levels.csv");
  write_text(src, "Time,H\n0,1\n1,2\n");
  // The suffix lives in shared reader settings and not in the call, which is why the cache appears
  // as "levels.csv_A" plus the extension and why cache_of is given "_A" further down.
  reader_settings().xf_files_include_in_filename = "_A";
  XfTable t;
  read_table_through_cache(0, src, 1, t);
  // Values are stored column after column: both times first, then both levels.
  EXPECT_EQ(t.values, (std::vector<double>{0, 1, 1, 2}));
  EXPECT_TRUE(fs::exists(path("xf/levels.csv_A" + xf_cache_extension())));

  // The source changes after its cache was written: the new values are read.
  write_text(src, "Time,H\n0,5\n1,6\n2,7\n");
  // Ageing the cache makes the rewritten source clearly newer. The third row then shows that the
  // table is resized to the new content and not merely refilled.
  set_age(host(cache_of(src, "_A")), 100);
  read_table_through_cache(0, src, 1, t);
  EXPECT_EQ(t.values, (std::vector<double>{0, 1, 2, 5, 6, 7}));

  // A cache named as the source cannot be rebuilt: one of the other width is refused.
  const std::string other = path("other.csv" + xf_cache_extension());
  int unit = 0;
  open_unit(unit, "BO", other, 1);
  // Writes reals of the other width into a file that carries this build's extension. Being named
  // as a cache, it is taken as current, so the mismatch first shows when it is read, and the run
  // ends with status 1.
  csv_to_binary(src, 0, 1, unit, other_extension());
  close_unit(unit);
  EXPECT_EQ(exit_status_of([&] { read_table_through_cache(0, other, 1, t); }), 1);
  EXPECT_NE(console().find("ERROR 0177 - Could not read xf file " + other + ": the file holds "),
            std::string::npos)
      << console();
}

// A source without a single numeric row ends the run, and afterwards there must be no file that a
// later run could take for a finished cache.
TEST_F(TableCacheTest, FailedConversionLeavesNoCache) {
  const std::string src = path("header_only.csv");
  write_text(src, "Time,Flow\nabc,def\n");
  const std::string cache = cache_of(src);
  EXPECT_EQ(exit_status_of([&] { build_xf_cache(0, src, cache, 1, xf_cache_extension()); }), 1);
  EXPECT_NE(console().find("\nERROR 0164 - No valid data found in file " + src + "\n"), std::string::npos)
      << console();
  // The exit is taken from inside the conversion, so units it had opened may still be in the
  // table; it is cleared before the folder is looked at.
  unit_table().reset();
  EXPECT_FALSE(fs::exists(host(cache)));
  std::string found;
  EXPECT_FALSE(xf_is_current(0, src, found, xf_cache_extension(), ""));
}

TEST_F(TableCacheTest, UnknownExtensionIsAnInternalError) {
  const std::string src = fixture("flows.csv");
  int unit = 0;
  open_unit(unit, "BO", path("x.bin"), 1);
  // Only the two known cache extensions select a real width; another one ends the run with status
  // 1 instead of falling back to a default.
  EXPECT_EQ(exit_status_of([&] { csv_to_binary(src, 0, 1, unit, ".xf2"); }), 1);
  EXPECT_NE(console().find("Should not be here csv_to_binary[xf_r8], please contact "), std::string::npos);
}

// A .ts1 table keeps its times apart from the series, unlike a .csv table, where time is simply
// the first column. Series S2 ends at index 2, so its third value is missing. The 9 reals in the
// file size are 3 times plus 2 series of 3 values.
TEST_F(TableCacheTest, Ts1ConvertsAndReadsBack) {
  const std::string src = fixture("gauges.ts1");
  const std::string cache = cache_of(src);
  build_xf_cache(0, src, cache, 0, xf_cache_extension());
  const XfTable t = read_back(cache);
  EXPECT_EQ(t.source_kind, kXfSourceTs1);
  EXPECT_EQ(t.row_count, 3);
  EXPECT_EQ(t.column_count, 2);
  EXPECT_EQ(t.start_index, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(t.end_index, (std::vector<std::int32_t>{3, 2}));
  EXPECT_EQ(t.names, (std::vector<std::string>{" S1", " S2"}));
  EXPECT_EQ(t.times, (std::vector<double>{0.0, 0.5, 1.0}));
  EXPECT_EQ(t.values, (std::vector<double>{1, 2, 3, 10, 20, kXfMissing}));
  EXPECT_EQ(fs::file_size(host(cache)), 80 + 20 * kRealBytes + 16 + 2000 + 9 * kRealBytes);
}

TEST_F(TableCacheTest, Ts1RowsBeyondTheLargestEndIndexAreDropped) {
  const std::string src = path("short.ts1");
  // The header announces 5 times but the largest end index is 2, so the row count drops to 2 and
  // the two data rows given are enough. The values 9 under B lie beyond its end index of 0 and are
  // replaced by the missing value.
  write_text(src, "2 5\nStart_Index 1 1\nEnd_Index 2 0\nTime (hours),A,B\n0,1,9\n2,3,9\n");
  build_xf_cache(0, src, cache_of(src), 0, xf_cache_extension());
  EXPECT_NE(console().find("WARNING 0172 - Maximum number of output times in header of 5 does "
                           "not match maximum \"End_Index\" of 2\n"
                           "Setting maximum number of output times to 2\n"),
            std::string::npos)
      << console();
  const XfTable t = read_back(cache_of(src));
  EXPECT_EQ(t.row_count, 2);
  EXPECT_EQ(t.times, (std::vector<double>{0.0, 2.0}));
  // Series B ends at index 0: nothing but missing values.
  EXPECT_EQ(t.values, (std::vector<double>{1, 3, kXfMissing, kXfMissing}));
}

// One time label with the hours that a file time of 60 must become under it, and whether the label
// is unclear enough to print the check message.
struct TimeUnitCase {
  const char* label;
  double hours_of_60;
  bool check;
};

class Ts1TimeUnitTest : public TableCacheTest, public ::testing::WithParamInterface<TimeUnitCase> {};

TEST_P(Ts1TimeUnitTest, LabelGivesTheFactor) {
  const std::string src = path("units.ts1");
  // The time label is the first field of the fourth line. The keyword lines use commas here, where
  // other tests use blanks; both are accepted.
  write_text(src, std::string("1,2\nStart_Index,1\nEnd_Index,2\n") + GetParam().label + ",A\n0,1\n60,2\n");
  build_xf_cache(0, src, cache_of(src), 0, xf_cache_extension());
  // Within the width of a single-precision cache.
  EXPECT_NEAR(read_back(cache_of(src)).times[1], GetParam().hours_of_60, 1e-6 * GetParam().hours_of_60);
  EXPECT_EQ(console().find("CHECK 0173 - Unable to determine ts1 time units, assumining minutes.") !=
                std::string::npos,
            GetParam().check);
}

// "Time (s)" is not recognised and falls back to minutes, so 60 becomes 1 hour and the check is
// printed. When a label holds both "sec" and "min", seconds win: 60 / 3600. Days give 60 * 24 =
// 1440.
INSTANTIATE_TEST_SUITE_P(Labels, Ts1TimeUnitTest,
                         ::testing::Values(TimeUnitCase{"Time (hours)", 60.0, false},
                                           TimeUnitCase{"Time (s)", 1.0, true},
                                           TimeUnitCase{"Time (min)", 1.0, false},
                                           TimeUnitCase{"Time (sec or min)", 60.0 / 3600.0, false},
                                           TimeUnitCase{"Time (hr)", 60.0, false},
                                           TimeUnitCase{"Days", 1440.0, false}));

// The name becomes the test's name, and "<src>" in the message stands for the source path, which
// is known only when the test runs.
struct Ts1ErrorCase {
  const char* name;
  const char* text;
  const char* message;
};

class Ts1ErrorTest : public TableCacheTest, public ::testing::WithParamInterface<Ts1ErrorCase> {};

TEST_P(Ts1ErrorTest, EndsTheRunWithItsMessage) {
  const std::string src = path("bad.ts1");
  write_text(src, GetParam().text);
  const std::string cache = cache_of(src);
  EXPECT_EQ(exit_status_of([&] { build_xf_cache(0, src, cache, 0, xf_cache_extension()); }), 1);
  std::string message = GetParam().message;
  const auto at = message.find("<src>");
  // The length 5 is that of "<src>". Messages without the mark are compared as they are.
  if (at != std::string::npos) message.replace(at, 5, src);
  EXPECT_NE(console().find(message), std::string::npos) << console();
  unit_table().reset();
  EXPECT_FALSE(fs::exists(host(cache)));
}

// Row number 0 in a message means the fault lies before the data rows, in the size line or the
// index lines. NoEndIndex also shows that keywords ignore case: its lower-case "start_index" is
// accepted, and only the following line is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, Ts1ErrorTest,
    ::testing::Values(
        // A row shorter than its series never takes the previous row's values.
        Ts1ErrorCase{"ShortRow", "2,2\nStart_Index 1 1\nEnd_Index 2 2\nTime (h),A,B\n0,1,2\n1,5\n",
                     "ERROR 0122 - Reading .ts1 data on row number 2 in file \"<src>\". Line: \n\n"},
        Ts1ErrorCase{"EndsEarly", "1,3\nStart_Index 1\nEnd_Index 3\nTime (h),A\n0,1\n",
                     "ERROR 0122 - Reading .ts1 data on row number 2 in file \"<src>\". Line: \n"},
        // A count of output times far beyond the rows given reserves nothing for them.
        Ts1ErrorCase{"HugeTimeCount", "1,2000000000\nStart_Index 1\nEnd_Index 2000000000\nTime (h),A\n0,1\n",
                     "ERROR 0122 - Reading .ts1 data on row number 2 in file \"<src>\""},
        Ts1ErrorCase{"BadValue", "1,1\nStart_Index 1\nEnd_Index 1\nTime (h),A\n0,x\n",
                     "ERROR 0122 - Reading .ts1 data on row number 1 in file \"<src>\""},
        Ts1ErrorCase{"BadSize", "two,1\n",
                     "ERROR 0122 - Reading .ts1 data on row number 0 in file \"<src>\". Line: "
                     "\ntwo,1\n"},
        Ts1ErrorCase{"NoStartIndex", "1,1\nBegin 1\n",
                     "ERROR 0170 - Expecting Start_Index when reading ts1 file: \"<src>\"\n"},
        Ts1ErrorCase{"NoEndIndex", "1,1\nstart_index 1\nFinish 1\n",
                     "ERROR 0171 - Expecting End_Index when reading ts1 file: \"<src>\"\n"},
        Ts1ErrorCase{"ShortIndexLine", "2,1\nStart_Index 1\n",
                     "ERROR 0122 - Reading .ts1 data on row number 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::core::testing
