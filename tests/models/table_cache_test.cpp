// The binary cache of a 1D csv table, as the creek's check run keeps it. Its two table links
// name one cross-section csv (tables/xs_creek.csv, 4 rows of X and Z); with XF Files on, the
// first read of the csv writes tables/xf/xs_creek.csv.xf and later reads take the rows from
// it while it is newer than the csv. The cache starts with five 4-byte integers: kind 201,
// version 1, the real width of the program that wrote it, the rows and the values per row.
// A cache that is of another kind, of the other precision or cut short is left aside with a
// warning, the csv is read again and the cache written anew.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kivran/real.h"
#include "kivran_testing.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

const char* const kCache = "tables/xf/xs_creek.csv.xf";

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::string& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
}

std::int32_t header_int(const std::string& b, int k) {
  std::int32_t v = 0;
  std::memcpy(&v, b.data() + 4 * k, 4);
  return v;
}

void set_header_int(std::string& b, int k, std::int32_t v) { std::memcpy(b.data() + 4 * k, &v, 4); }

fs::path creek_copy() {
  const fs::path dir = scratch_dir() / "one_d_creek";
  fs::copy(data_dir() / "one_d_creek", dir, fs::copy_options::recursive);
  // The csv was last edited an hour ago, so a cache the run writes is newer by the clock's
  // whole seconds.
  const fs::path csv = dir / "tables/xs_creek.csv";
  fs::last_write_time(csv, fs::last_write_time(csv) - std::chrono::hours(1));
  return dir;
}

// The run's workspaces and input-layers layer, which list the GIS layers it read: a csv
// table and its cache are not among them, whether the rows came from the csv or the cache.
const char* const kLayerLists[] = {"model/creek.wor", "model/creek.qgs", "model/check/creek_input_layers.mif",
                                   "model/check/creek_input_layers.mid"};

std::vector<std::string> layer_lists(const fs::path& dir) {
  std::vector<std::string> out;
  for (const char* rel : kLayerLists) {
    out.push_back(read_text(dir / rel));
    EXPECT_FALSE(out.back().empty()) << rel;
    EXPECT_EQ(out.back().find("xs_creek.csv"), std::string::npos) << rel << "\n" << out.back();
  }
  return out;
}

// The lines of the check run that show the sections were read whole, cached or not.
void expect_sections_read(const ModelRun& r) {
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> lines = r.console_lines();
  for (const char* line : {" Found 4 new JOLDA channels.  Maximum cross-section table size thus far: 21",
                           "Allocating space for maximum number points in CS tables of   21"})
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
}

TEST(TableCache, TheFirstRunWritesTheCacheAndTheSecondReadsIt) {
  const fs::path dir = creek_copy();
  const ModelRun first = run_model_in(dir, "model/creek.kcf");
  expect_sections_read(first);
  ASSERT_TRUE(fs::exists(dir / kCache)) << first.console;
  const std::string written = read_bytes(dir / kCache);
  ASSERT_GE(written.size(), 20u);
  EXPECT_EQ(header_int(written, 0), 201);
  EXPECT_EQ(header_int(written, 1), 1);
  EXPECT_EQ(header_int(written, 2), static_cast<std::int32_t>(sizeof(real)));
  EXPECT_EQ(header_int(written, 3), 4);  // the csv's 4 rows
  EXPECT_EQ(header_int(written, 4), 2);   // X and Z
  EXPECT_EQ(written.size(), 20u + 4u * 2u * sizeof(real));
  const std::string check_first = read_bytes(dir / "model/check/creek_1d_ta_tables_check.csv");
  const std::vector<std::string> lists_first = layer_lists(dir);

  // The cache is current: the second run takes the rows from it, leaves it as it was and
  // draws the same sections.
  const auto stamp = fs::last_write_time(dir / kCache);
  const ModelRun second = run_model_in(dir, "model/creek.kcf");
  expect_sections_read(second);
  EXPECT_EQ(fs::last_write_time(dir / kCache), stamp);
  EXPECT_EQ(read_bytes(dir / kCache), written);
  EXPECT_EQ(second.console.find("WARNING 143"), std::string::npos) << second.console;
  EXPECT_EQ(read_bytes(dir / "model/check/creek_1d_ta_tables_check.csv"), check_first);
  EXPECT_EQ(layer_lists(dir), lists_first);
}

TEST(TableCache, XfFilesOffNeitherWritesNorReadsTheCache) {
  const fs::path dir = creek_copy();
  write_text(dir / "model/creek.kcf", "XF Files == OFF\n" + read_text(dir / "model/creek.kcf"));
  expect_sections_read(run_model_in(dir, "model/creek.kcf"));
  EXPECT_FALSE(fs::exists(dir / kCache));
  // A cache already there (one of another kind, so any use of it would be told) is not looked at.
  fs::create_directories(dir / "tables/xf");
  std::string junk(40, '\0');
  set_header_int(junk, 0, 7);
  write_bytes(dir / kCache, junk);
  const ModelRun r = run_model_in(dir, "model/creek.kcf");
  expect_sections_read(r);
  EXPECT_EQ(r.console.find("WARNING 1430"), std::string::npos) << r.console;
  EXPECT_EQ(read_bytes(dir / kCache), junk);
}

// A cache spoilt after the first run: each is left aside with its message, the csv read
// again and the cache written anew, the same as the first run wrote it.
TEST(TableCache, ASpoiltCacheFallsBackToTheCsvAndIsRewritten) {
  const bool single = sizeof(real) == 4;
  struct Case {
    const char* name;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"other kind", {"WARNING 1430 - XF file is not a CSV XF file.  Re-reading csv file."}},
      {"other precision",
       {"WARNING 1431 - csv XF file precision conflict.  Re-reading csv file.",
        single ? "KIVRAN exe Precision = SINGLE" : "KIVRAN exe Precision = DOUBLE",
        single ? "CSV File Precision = DOUBLE" : "CSV File Precision = SINGLE"}},
      {"cut short", {"WARNING 1433 - Reading XF file failed.  Reverting to original file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = creek_copy();
    expect_sections_read(run_model_in(dir, "model/creek.kcf"));
    const std::string good = read_bytes(dir / kCache);
    ASSERT_EQ(good.size(), 20u + 4u * 2u * sizeof(real));
    std::string bad = good;
    if (std::string(c.name) == "other kind") {
      set_header_int(bad, 0, 202);
    } else if (std::string(c.name) == "other precision") {
      // The same 4 rows as the other precision's program writes them.
      set_header_int(bad, 2, single ? 8 : 4);
      bad.resize(20u + 4u * 2u * (single ? 8u : 4u), '\0');
    } else {
      bad.resize(20u + 5u);  // the header and part of the first value
    }
    write_bytes(dir / kCache, bad);
    const ModelRun r = run_model_in(dir, "model/creek.kcf");
    expect_sections_read(r);
    const std::vector<std::string> lines = r.console_lines();
    for (const std::string& m : c.messages) EXPECT_TRUE(contains_line(lines, m)) << m << "\n" << r.console;
    EXPECT_EQ(read_bytes(dir / kCache), good);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace kivran::testing
