// The 2D restart file read back record by record: both layouts, two domains, the names of
// time-stamped and overwritten files, and the records and writes that cannot be made.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "classic_solver/restart_file.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "framed_records.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;

// A domain's fields, each value telling its field and cell.
struct Domain {
  cs::SolverGrid g;
  std::vector<std::vector<real>> reals;         // h2 u2 v2 h1 u1 v1 fru frv frdu frdv upu upv
  std::vector<std::vector<std::int32_t>> flags;  // cdry cact cwet uwet vwet
  std::vector<std::vector<cs::Flag>> bytes;      // cdry cact cwet uwet vwet as the run holds them, a byte each
  std::vector<real> hq;
  Domain(int nx, int ny, std::vector<real> floors) : hq(std::move(floors)) {
    g = {nx, ny, 3, nx - 2, 3, ny - 2};
    for (int f = 0; f < 12; ++f) {
      reals.emplace_back(g.cells());
      for (std::size_t k = 0; k < g.cells(); ++k) reals.back()[k] = real(f * 1000 + static_cast<int>(k)) + real(0.25);
    }
    for (int f = 0; f < 5; ++f) {
      flags.emplace_back(g.cells());
      for (std::size_t k = 0; k < g.cells(); ++k) flags.back()[k] = (k + static_cast<std::size_t>(f)) % 3 == 0 ? -1 : 0;
    }
    for (int f = 0; f < 5; ++f) bytes.emplace_back(flags[static_cast<std::size_t>(f)].begin(), flags[static_cast<std::size_t>(f)].end());
  }
  cs::RestartRecordFields fields() const {
    cs::RestartRecordFields r;
    std::span<const real>* rs[] = {&r.h2, &r.u2, &r.v2, &r.h1, &r.u1, &r.v1, &r.fru, &r.frv, &r.frdu, &r.frdv, &r.upu, &r.upv};
    for (int f = 0; f < 12; ++f) *rs[f] = reals[static_cast<std::size_t>(f)];
    r.cdry = bytes[0], r.cact = bytes[1];
    r.cwet = flags[2];
    r.uwet = bytes[3], r.vwet = bytes[4];
    r.hq_floor = hq;
    return r;
  }
  std::vector<double> joined(std::initializer_list<int> fields) const {
    std::vector<double> v;
    for (int f : fields)
      for (real x : reals[static_cast<std::size_t>(f)]) v.push_back(static_cast<double>(x));
    return v;
  }
};

class RestartFile : public CoreServicesTest {
 protected:
  cs::RestartFileSettings settings(int version) const {
    cs::RestartFileSettings s;
    s.version = version;
    s.default_name = path("results/run1.krf");
    s.end_time = 100.0;
    return s;
  }
  // Writes the domains as the half step does, domain 1 first.
  void write(const std::vector<const Domain*>& domains, const cs::RestartFileSettings& s, double hours,
             double due) {
    int unit = 0;
    for (std::size_t k = 0; k < domains.size(); ++k) {
      cs::RestartWriteCall call{unit};
      call.domain = static_cast<int>(k + 1);
      call.domain_count = static_cast<int>(domains.size());
      call.model_time = hours;
      call.restart_time = due;
      cs::write_restart_2d(call, domains[k]->g, domains[k]->fields(), s, one_d_name_);
    }
    EXPECT_EQ(unit, 0) << "the last domain closes the file";
  }
  std::string one_d_name_ = "unchanged.jrf";
};

// Two domains in layout 2: the header texts and the time only with domain 1, whole padded
// fields in their groups, 8-byte reals, an HQ count with its floors only where it is above 0.
TEST_F(RestartFile, TwoDomainsOfTheSecondLayout) {
  const Domain one(7, 6, {real(1.5), real(-2.25)}), two(6, 5, {});
  write({&one, &two}, settings(2), 0.9, 1.0);
  const std::string name = path("results/krf/run1_000_54_00.krf");
  EXPECT_EQ(one_d_name_, path("results/krf/run1_000_54_00.jrf"));
  const std::vector<std::string> r = framed_records(name);
  ASSERT_EQ(r.size(), 11u + 8u) << "domain 2 has no header, no time and no floor record";
  EXPECT_EQ(r[0], std::string(2000, '\0'));
  EXPECT_EQ(record_values<std::int32_t>(r[1]), (std::vector<std::int32_t>{7, 6}));
  std::vector<std::int32_t> version(20, 0);
  version[0] = 2;
  EXPECT_EQ(record_values<std::int32_t>(r[2]), version);
  EXPECT_EQ(record_values<double>(r[3]), (std::vector<double>{1.0})) << "the time the file was due";
  EXPECT_EQ(record_values<double>(r[4]), one.joined({0, 1, 2}));
  EXPECT_EQ(record_values<double>(r[5]), one.joined({3, 4, 5}));
  EXPECT_EQ(record_values<double>(r[6]), one.joined({6, 7, 8, 9}));
  std::vector<std::int32_t> flags;
  for (const auto& f : one.flags) flags.insert(flags.end(), f.begin(), f.end());
  EXPECT_EQ(record_values<std::int32_t>(r[7]), flags);
  EXPECT_EQ(record_values<double>(r[8]), one.joined({10, 11}));
  EXPECT_EQ(record_values<std::int32_t>(r[9]), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(record_values<double>(r[10]), (std::vector<double>{1.5, -2.25}));
  EXPECT_EQ(record_values<std::int32_t>(r[11]), (std::vector<std::int32_t>{6, 5}));
  EXPECT_EQ(record_values<std::int32_t>(r[12]), version);
  EXPECT_EQ(record_values<double>(r[13]), two.joined({0, 1, 2})) << "no time record after domain 1";
  EXPECT_EQ(r[16].size(), 5u * 30u * 4u);
  EXPECT_EQ(record_values<std::int32_t>(r[18]), (std::vector<std::int32_t>{0}));
  const std::string console = out();
  EXPECT_NE(console.find("Writing Restart File (Version 2)...\n"), std::string::npos);
  EXPECT_NE(console.find("...Finished Writing Restart File (Version 2).\n"), std::string::npos);
}

// Layout 1 of a 10 by 6 cell domain: the real cells of each field, i fastest, 60 values a
// record (480 bytes of reals, 240 of flags), the real-cell counts as the dimensions.
TEST_F(RestartFile, FirstLayoutHoldsTheRealCells) {
  const Domain d(14, 10, {real(3)});
  write({&d}, settings(1), 12.5, 12.5);
  const std::vector<std::string> r = framed_records(path("results/krf/run1_012_30_00.krf"));
  ASSERT_EQ(r.size(), 4u + 8u + 5u);
  EXPECT_EQ(record_values<std::int32_t>(r[1]), (std::vector<std::int32_t>{10, 6}));
  EXPECT_EQ(record_values<std::int32_t>(r[2])[0], 1);
  for (std::size_t k = 4; k < 12; ++k) EXPECT_EQ(r[k].size(), 480u) << k;
  for (std::size_t k = 12; k < 17; ++k) EXPECT_EQ(r[k].size(), 240u) << k;
  const std::vector<double> h2 = record_values<double>(r[4]);
  EXPECT_EQ(h2[0], static_cast<double>(d.reals[0][d.g.at(3, 3)]));
  EXPECT_EQ(h2[1], static_cast<double>(d.reals[0][d.g.at(4, 3)]));
  EXPECT_EQ(h2[10], static_cast<double>(d.reals[0][d.g.at(3, 4)]));
  EXPECT_EQ(h2[59], static_cast<double>(d.reals[0][d.g.at(12, 8)]));
  EXPECT_EQ(record_values<std::int32_t>(r[16])[0], d.flags[4][d.g.at(3, 3)]);
  const std::string console = out();
  EXPECT_NE(console.find("Opening Restart File...\n"), std::string::npos);
  EXPECT_NE(console.find("Restart file written\n"), std::string::npos);
}

TEST_F(RestartFile, Names) {
  cs::RestartFileSettings s = settings(2);
  s.default_name = "results\\run1.krf";
  EXPECT_EQ(cs::restart_2d_name(s, 12.5), "results/krf/run1_012_30_00.krf");
  EXPECT_EQ(cs::restart_1d_name(s, 12.5), "results/krf/run1_012_30_00.jrf");
  s.end_time = 2000.0;
  EXPECT_EQ(cs::restart_2d_name(s, 12.5), "results/krf/run1_000012_30_00.krf");
  s.time_in_name = false;
  EXPECT_EQ(cs::restart_2d_name(s, 12.5), "results\\run1.krf");
  EXPECT_EQ(cs::restart_1d_name(s, 12.5), "");
  // Overwritten in place, the 1D network's name is left as it was.
  s.default_name = path("run1.krf");
  const Domain d(6, 6, {});
  write({&d}, s, 12.5, 12.5);
  write({&d}, s, 13.0, 13.0);
  EXPECT_EQ(one_d_name_, "unchanged.jrf");
  EXPECT_EQ(record_values<double>(framed_records(path("run1.krf"))[3]), (std::vector<double>{13.0}));
}

// A grid whose four friction fields pass 2^31 - 1 bytes (8192 by 8192 padded cells) is
// refused before anything is written, not framed by a wrapped length.
TEST_F(RestartFile, ARecordTooLargeForItsLengthIsRefused) {
  Domain d(6, 6, {});
  d.g = {8192, 8192, 3, 8190, 3, 8190};
  const std::string text = fatal_console_text(out_, [&] { write({&d}, settings(2), 1.0, 1.0); });
  EXPECT_NE(text.find("ERROR 2994 - 2D restart file record too large to write."), std::string::npos) << text;
  EXPECT_NE(text.find("Record bytes = 2147483648, limit = 2147483647"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(path("results/krf/run1_001_00_00.krf")));
}

// A file the system will not let grow is an error, not "Finished Writing".
TEST_F(RestartFile, AFailedWriteIsAnError) {
  const Domain d(7, 6, {});
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string text = fatal_console_text(out_, [&] { write({&d}, settings(2), 1.0, 1.0); });
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_NE(text.find("ERROR 2989 - 2D restart file could not be written."), std::string::npos) << text;
  EXPECT_EQ(text.find("Finished Writing"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
