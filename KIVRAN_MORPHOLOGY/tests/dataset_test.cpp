// The bed-change dataset byte for byte on a small domain, and the slices the module lays out
// in the engine's workspace for domains with and without morphology.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/units.h"
#include "mor_life_cycle.h"
#include "mor_outputs.h"

namespace kivran::morphology {
namespace {

namespace fs = std::filesystem;

fs::path work_dir(const std::string& name) {
  const char* work = std::getenv("KIVRAN_TEST_WORK");
  const fs::path dir = (work ? fs::path(work) : fs::temp_directory_path()) / ("morphology_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct Bytes {
  std::string b;
  std::size_t p = 0;
  std::int32_t i4() {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + p, 4);
    p += 4;
    return v;
  }
  float f4() {
    float v = 0;
    std::memcpy(&v, b.data() + p, 4);
    p += 4;
    return v;
  }
  std::uint8_t u1() { return static_cast<std::uint8_t>(b[p++]); }
};

// One domain of 4 by 3 active cells (i 3-6, j 3-5 of a 8 by 7 padded grid), two of them code
// 0, one wet cell 0.01 m deep under a cut-off of 0.05 m; gauge output in domain 2, at 5 h and
// a gauge level of 12.5 m.
TEST(BedChangeDataset, HeadFlagsValuesAndEnd) {
  morphology_state().reset();
  const fs::path dir = work_dir("dataset");
  ModuleStart start;
  start.output_base = (dir / "run").string();
  start.log_base = (dir / "run").string();
  initialise_s1(start);
  constexpr int nxp = 8, nyp = 7;
  std::int64_t next[5] = {1, 1, 1, 1, 1};
  setup_s2(true, 1, nxp, nyp, next);
  const std::int32_t value_count = 9, flag_count = 14;
  initialise_s2(2, 0.05, value_count, flag_count);
  write_dat_header(std::string(50, 'x'));

  auto at = [](int i, int j) { return static_cast<std::size_t>(i - 1 + (j - 1) * nxp); };
  std::vector<std::int32_t> code(nxp * nyp, 0);
  std::vector<logical4> wet(nxp * nyp, 0);
  std::vector<real> zc(nxp * nyp, real(-1)), level(nxp * nyp, real(1));  // bed 1 m, level 1 m: dry
  for (int i = 3; i <= 6; ++i)
    for (int j = 3; j <= 5; ++j) {
      code[at(i, j)] = 1;
      wet[at(i, j)] = -1;
      level[at(i, j)] = real(3);  // 2 m deep
    }
  code[at(4, 4)] = code[at(5, 3)] = 0;
  level[at(6, 5)] = real(1.01);  // 0.01 m
  DatFlagsCall f;
  f.time = 5.0;
  f.gauge_level = 12.5;
  f.code = code.data();
  f.wet = wet.data();
  f.zc = zc.data();
  f.level = level.data();
  f.nxp = nxp;
  f.first_i = 3, f.first_j = 3, f.last_i = 6, f.last_j = 5;
  write_dat_flags(f);

  // The applied change: 0.4 m in cell (3, 3) only; the corner (3, 3) shares it with three
  // cells without change.
  std::vector<real> a(static_cast<std::size_t>(next[0]), real(0));
  std::vector<std::int32_t> ia(static_cast<std::size_t>(next[1]), 1);
  DomainSlices s = domain_slices(1, a.data(), ia.data());
  s.r[kDz][s.at(3, 3)] = real(0.4);
  const std::vector<std::int32_t> node_i = {2, 3, 3}, node_j = {2, 3, 4};
  DatResultsCall r;
  r.morphology = true;
  r.first_i = 3, r.first_j = 3, r.last_i = 6, r.last_j = 5;
  r.node_i = node_i;
  r.node_j = node_j;
  write_dat_results(r, s);
  write_dat_end();

  std::ifstream in(dir / "run_morDH.dat", std::ios::binary);
  Bytes d{std::string(std::istreambuf_iterator<char>(in), {})};
  const std::vector<std::int32_t> head = {3000, 100, 3, 110, 4, 120, 1, 250, 0, 130, 170, value_count, 180, flag_count, 190};
  for (std::int32_t want : head) EXPECT_EQ(d.i4(), want);
  EXPECT_EQ(d.b.substr(d.p, 40), "DELH " + std::string(35, 'x'));
  d.p += 40;
  EXPECT_EQ(d.i4(), 200);
  EXPECT_EQ(d.u1(), 1);
  EXPECT_FLOAT_EQ(d.f4(), 1250.005f);  // 5 / 1000 + 100 x 12.5
  // i outer, j inner; the two code-0 cells skipped; the shallow cell inactive; zeros to 14.
  const std::vector<int> flags = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  for (std::size_t k = 0; k < flags.size(); ++k) EXPECT_EQ(d.u1(), flags[k]) << k;
  const std::vector<float> values = {0.1f, 0.1f, 0.0f, 0, 0, 0, 0, 0, 0};
  for (std::size_t k = 0; k < values.size(); ++k) EXPECT_FLOAT_EQ(d.f4(), values[k]) << k;
  EXPECT_EQ(d.i4(), 210);
  EXPECT_EQ(d.p, d.b.size());
}

TEST(BedChangeDataset, SlicesOfDomainsWithAndWithoutMorphology) {
  morphology_state().reset();
  std::int64_t next[5] = {101, 51, 7, 8, 9};
  setup_s2(false, 1, 10, 6, next);
  setup_s2(true, 2, 10, 6, next);
  setup_s2(false, 3, 10, 6, next);
  EXPECT_EQ(next[0], 101 + 12 + 12 * 60 + 12);
  EXPECT_EQ(next[1], 51 + 1 + 60 + 1);
  EXPECT_EQ(next[2], 7);
  EXPECT_EQ(next[4], 9);
  const SliceOffsets& two = morphology_state().offsets[2];
  EXPECT_EQ(two.real_offset[0], 113);
  EXPECT_EQ(two.real_offset[11], 113 + 11 * 60);
  EXPECT_EQ(two.int_offset, 52);
  EXPECT_EQ(morphology_state().offsets[3].real_offset[11], 113 + 720 + 11);
}

}  // namespace
}  // namespace kivran::morphology
