// 2D restart files read back (layouts 1 and 2, two domains, grids that are not square), the
// faults that stop the reader, and the initial water levels set when no restart is read.
// The fixtures come from tests/data/init32_make_fixtures.py.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "boundaries_2d/restart_2d.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace gc = kivran::geometry_control;

// The value the fixture writer gives real field f of domain d at padded cell (i, j).
double fixture_real(int d, int f, int i, int j) { return d * 100000 + (f + 1) * 1000 + i * 10 + j; }
// The sum is not symmetric in i and j, so swapped indices show: plane 1 is set at (3, 4), where 3
// + 8 + 1 = 12, but not at (4, 3), where 4 + 6 + 1 = 11.
std::int32_t fixture_flag(int g, int i, int j) { return (i + 2 * j + g) % 3 == 0 ? -1 : 0; }

// Holds the storage for one domain and the view f that the reader fills. Because f refers to the
// vectors of this object, they must keep their size while f is in use, and a copy would still have
// f pointing at the source.
struct DomainState {
  gc::Domain2D d;
  std::vector<std::vector<real>> reals = std::vector<std::vector<real>>(12);
  std::vector<std::vector<std::int32_t>> flags = std::vector<std::vector<std::int32_t>>(5);
  std::vector<std::vector<std::int8_t>> bytes = std::vector<std::vector<std::int8_t>>(5);  // cdry, cact, -, uwet, vwet
  std::vector<real> hq;
  std::vector<std::int32_t> code, null_code;
  b2::RestartFields f;

  // Reals start at -7 and flags at 5, values the fixture formulas never give, so cells the reader
  // leaves alone can be told apart. All codes start at 1, ghost cells included, so nothing is
  // cleared unless a test changes a code.
  DomainState(const char* name, int rows, int cols, int hq_count) {
    d.name = name;
    d.set_grid(0, 0, 0, 10, rows, cols);
    const std::size_t plane = static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
    for (auto& r : reals) r.assign(plane, real(-7));
    for (auto& g : flags) g.assign(plane, 5);
    for (auto& g : bytes) g.assign(plane, 5);
    hq.assign(static_cast<std::size_t>(hq_count), real(-7));
    code.assign(plane, 1);
    null_code.assign(plane, 0);
    // The order is that of the RestartFields members. Flag plane 2 alone is held in four bytes and
    // the other four in one byte, which is why flags[2] stands between the byte planes.
    f = {reals[0], reals[1], reals[2], reals[3], reals[4],  reals[5],  reals[6],  reals[7], reals[8], reals[9],
         reals[10], reals[11], bytes[0], bytes[1], flags[2], bytes[3], bytes[4], hq,       code,     null_code};
  }
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i - 1 + (j - 1) * d.nx); }
  real value(int field, int i, int j) const { return reals[static_cast<std::size_t>(field)][at(i, j)]; }
  // Picks the storage the reader was given for plane g and widens byte values, so tests can
  // compare all five planes with fixture_flag.
  std::int32_t flag(int g, int i, int j) const {
    return g != 2 ? bytes[static_cast<std::size_t>(g)][at(i, j)] : flags[static_cast<std::size_t>(g)][at(i, j)];
  }
};

class Restart2D : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    // The reader keeps its open unit in shared state from one domain to the next, so a test must
    // not inherit a half-read file from the one before.
    b2::restart_read_state().reset();
  }
  static std::string data(const std::string& name) { return std::string(KIVRAN_TEST_DATA) + "/" + name; }
  // Domains are numbered from 1 and must be read in file order, since each call carries on where
  // the last one stopped. The call for domain number count closes the file.
  void read(int domain, int count, const std::string& file, int version, DomainState& s) {
    b2::read_restart_2d(0, domain, count, file, version, s.d, s.f);
  }
  std::string fatal(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }
};

TEST_F(Restart2D, LayoutTwoReadsEveryFieldOfTwoDomains) {
  // The shapes 3 by 2 and 2 by 3 pad to 7 x 6 and 6 x 7, so a reader that mixes up the two sizes
  // cannot get both domains right.
  DomainState a("Upper", 3, 2, 2), b("Lower", 2, 3, 0);
  const std::string file = data("init32_restart_v2.krf");
  EXPECT_EQ(b2::restart_file_version(file), 2);
  read(1, 2, file, 2, a);
  read(2, 2, file, 2, b);
  EXPECT_EQ(b2::restart_read_state().unit, 0) << "closed after the last domain";
  for (DomainState* s : {&a, &b}) {
    // Values name their own place: domain 2, field 0 at (2, 5) is 200000 + 1000 + 20 + 5 = 201025.
    // They are whole numbers small enough to be exact in a 4-byte real too, so plain equality
    // works at either width.
    const int n = s == &a ? 1 : 2;
    // Whole padded fields, ghost cells included; sample corners and cells off the diagonal.
    for (int field = 0; field < 12; ++field)
      for (auto [i, j] : {std::pair{1, 1}, std::pair{2, 5}, std::pair{s->d.nx, 1}, std::pair{s->d.nx, s->d.ny}})
        EXPECT_EQ(s->value(field, i, j), real(fixture_real(n, field, i, j))) << n << " field " << field << " " << i << "," << j;
    for (int g = 0; g < 5; ++g)
      for (auto [i, j] : {std::pair{3, 4}, std::pair{4, 3}, std::pair{5, 1}})
        EXPECT_EQ(s->flag(g, i, j), fixture_flag(g, i, j)) << n << " flag " << g;
  }
  EXPECT_EQ(a.hq, (std::vector<real>{real(5.5), real(6.5)}));
  // The status text is cut at 80 characters.
  const std::string status = ("Reading Restart File " + file).substr(0, 80);
  EXPECT_NE(out().find(status + "...\n   Restart File Version: 2\n   Time in Restart File = 1.\n"
                       "   Reading Domain Upper.  Grid Size 3 by 2\n"),
            std::string::npos)
      << out();
  EXPECT_NE(out().find("   Reading Domain Lower.  Grid Size 2 by 3\n"), std::string::npos);
}

TEST_F(Restart2D, LayoutOneFillsTheRealCellsAndInactiveCellsAreCleared) {
  DomainState a("One", 3, 2, 0);
  // One cell of code -1 and one of code 0 are set before the read, because the reader clears
  // inactive cells as part of reading.
  a.code[a.at(4, 3)] = -1;
  a.code[a.at(5, 4)] = 0;
  read(1, 1, data("init32_restart_v1.krf"), 1, a);
  EXPECT_EQ(a.value(0, 3, 4), real(fixture_real(1, 0, 3, 4)));
  EXPECT_EQ(a.value(7, 5, 3), real(fixture_real(1, 7, 5, 3)));
  // The -7 is still the value from the constructor, which shows that the reader neither fills nor
  // zeroes ghost cells as a whole.
  EXPECT_EQ(a.value(3, 2, 3), real(-7)) << "ghost cells are not in layout 1";
  EXPECT_EQ(a.value(8, 3, 3), real(-7)) << "nor are the later fields";
  EXPECT_EQ(a.flag(1, 3, 4), fixture_flag(1, 3, 4));
  EXPECT_EQ(a.flag(4, 4, 4), fixture_flag(4, 4, 4));
  // Cell (4,3) has code -1: its levels, flags, both U faces and both V faces are cleared.
  EXPECT_EQ(a.null_code[a.at(4, 3)], -1);
  // Code 0 is not copied as a mark of its own: null_code keeps its starting 0 here, although the
  // cell's levels are cleared as the check on (5, 4) below shows.
  EXPECT_EQ(a.null_code[a.at(5, 4)], 0);
  for (int field : {0, 3}) EXPECT_EQ(a.value(field, 4, 3), real(0));
  // The U face at (i, j) lies between (i, j) and (i, j + 1), so cell (4, 3) owns the faces at (4,
  // 3) and (4, 2). The second is in the ghost columns, which shows that clearing reaches beyond
  // the window.
  for (int field : {1, 4}) {
    EXPECT_EQ(a.value(field, 4, 3), real(0));
    EXPECT_EQ(a.value(field, 4, 2), real(0));
    EXPECT_EQ(a.value(field, 3, 3), real(fixture_real(1, field, 3, 3)));
  }
  // The V face at (i, j) lies between (i, j) and (i + 1, j), so the faces of cell (4, 3) are at
  // (4, 3) and (3, 3). The face at (5, 3) touches neither inactive cell and keeps its file value.
  for (int field : {2, 5}) {
    EXPECT_EQ(a.value(field, 4, 3), real(0));
    EXPECT_EQ(a.value(field, 3, 3), real(0));
    EXPECT_EQ(a.value(field, 4, 4), real(0)) << "below cell (5,4) of code 0";
    EXPECT_EQ(a.value(field, 5, 3), real(fixture_real(1, field, 5, 3)));
  }
  EXPECT_EQ(a.value(6, 4, 3), real(fixture_real(1, 6, 4, 3))) << "friction is kept";
  // Plane 2 is set in the fixture at (4, 3), as 4 + 6 + 2 = 12, so its 0 comes from the clearing
  // and not from the file.
  for (int g : {0, 1, 2}) EXPECT_EQ(a.flag(g, 4, 3), 0);
  // This face is a ghost cell that layout 1 does not supply, so without the clearing it would
  // still hold 5.
  EXPECT_EQ(a.flag(3, 4, 2), 0);
  EXPECT_EQ(a.flag(4, 3, 3), 0);
  EXPECT_EQ(a.value(0, 5, 4), real(0)) << "code 0 is cleared too";
  EXPECT_NE(out().find("   Time in Restart File = 12.5\n   Reading Domain One.  Grid Size 3 by 2\n"), std::string::npos)
      << out();
}

// The HQ record holds the floors, or the floors and then the smoothed flows: domain 1 of the
// layout 2 fixture with its record of two floors widened to two floors and two flows. The
// fixture as written (floors only) reads as before, with no flows; a record of another
// length is refused.
TEST_F(Restart2D, TheHqRecordMayCarryTheSmoothedFlowsAfterTheFloors) {
  std::ifstream in(data("init32_restart_v2.krf"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Builds a whole record of 8-byte reals with its length on both sides: two values give 16 bytes
  // of data and 24 in all. Taking the lengths along lets a record of another size replace the old
  // one with its framing still right.
  auto frame = [](const std::vector<double>& v) {
    const auto n = static_cast<std::int32_t>(v.size() * 8);
    std::string r(reinterpret_cast<const char*>(&n), 4);
    r.append(reinterpret_cast<const char*>(v.data()), v.size() * 8).append(reinterpret_cast<const char*>(&n), 4);
    return r;
  };
  const std::string floors = frame({5.5, 6.5});
  // The search is for the framed record, not the bare numbers, so the splice below replaces both
  // lengths together with the data.
  const std::size_t at = bytes.find(floors);
  ASSERT_NE(at, std::string::npos);
  struct Case {
    std::vector<double> record;
    bool flows;
  };
  // With two tables, two values are floors only and four are floors and flows. Three fit neither
  // form, and that case comes last because the stop leaves state that nothing after it has to
  // clean up.
  for (const Case& c : {Case{{5.5, 6.5}, false}, Case{{5.5, 6.5, 7.5, 8.5}, true}, Case{{5.5, 6.5, 7.5}, false}}) {
    SCOPED_TRACE(c.record.size());
    const std::string file = path("hq_" + std::to_string(c.record.size()) + ".krf");
    std::ofstream(file, std::ios::binary) << bytes.substr(0, at) + frame(c.record) + bytes.substr(at + floors.size());
    // Each case opens a different file, so the shared state must not still refer to the previous
    // one.
    b2::restart_read_state().reset();
    DomainState a("Upper", 3, 2, 2);
    std::vector<real> flows(2, real(-7));
    // The reader writes smoothed flows through this view, so the vector has to outlive the read.
    // Its -7 values show whether anything was written.
    a.f.hq_flow = flows;
    if (c.record.size() == 3) {
      const std::string text = fatal([&] { read(1, 2, file, 2, a); });
      EXPECT_NE(text.find("ERROR 2997 - Invalid restart file."), std::string::npos) << text;
      continue;
    }
    read(1, 2, file, 2, a);
    EXPECT_EQ(a.hq, (std::vector<real>{real(5.5), real(6.5)}));
    EXPECT_EQ(a.f.hq_flow_read, c.flows);
    // When the record has no flows, the caller's values stay as they were and hq_flow_read is
    // false, so a caller can tell the two forms apart.
    const std::vector<real> want = c.flows ? std::vector<real>{real(7.5), real(8.5)} : std::vector<real>(2, real(-7));
    EXPECT_EQ(flows, want);
    // Reading the second domain shows that the wider record was consumed to its end; a reader left
    // two values short would not find the next record.
    DomainState b("Lower", 2, 3, 0);
    read(2, 2, file, 2, b);
    EXPECT_EQ(b.value(0, 2, 5), real(fixture_real(2, 0, 2, 5))) << "the next domain reads on";
  }
}

// A file's logicals may be set by any value that is not zero: the flags held in a byte read
// 1 and 256 (which a byte cannot hold) as set, as the 4-byte flag does.
TEST_F(Restart2D, AnySetLogicalReadsAsSetInTheByteFlags) {
  std::ifstream in(data("init32_restart_v2.krf"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DomainState a("Upper", 3, 2, 2);
  std::vector<std::int32_t> planes;
  // The planes are laid out as in the file, plane by plane with i fastest: 5 * 42 = 210 values or
  // 840 bytes. Finding them as one run is what confirms the order.
  for (int g = 0; g < 5; ++g)
    for (int j = 1; j <= a.d.ny; ++j)
      for (int i = 1; i <= a.d.nx; ++i) planes.push_back(fixture_flag(g, i, j));
  const std::string was(reinterpret_cast<const char*>(planes.data()), planes.size() * 4);
  const std::size_t at = bytes.find(was);
  ASSERT_NE(at, std::string::npos);
  int k = 0;
  for (std::int32_t& v : planes)
    if (v == -1) v = ++k % 2 == 0 ? 256 : 1;
  // The replacement has the same length, so the record lengths around it still match.
  bytes.replace(at, was.size(), reinterpret_cast<const char*>(planes.data()), planes.size() * 4);
  const std::string file = path("odd_logicals.krf");
  std::ofstream(file, std::ios::binary) << bytes;
  read(1, 2, file, 2, a);
  int set = 0;
  for (int g = 0; g < 5; ++g)
    for (int j = 1; j <= a.d.ny; ++j)
      for (int i = 1; i <= a.d.nx; ++i) {
        const bool want = fixture_flag(g, i, j) != 0;
        EXPECT_EQ(a.flag(g, i, j) != 0, want) << "flag " << g << " at " << i << "," << j;
        // Byte flags are stored as -1 whatever non-zero value the file had, while for plane 2 only
        // set or not set is checked.
        if (want && g != 2) EXPECT_EQ(a.flag(g, i, j), -1) << "flag " << g << " at " << i << "," << j;
        set += want ? 1 : 0;
      }
  // Guards against a loop that compares only clear flags. The pattern sets 14 cells in each plane
  // of 7 x 6, or 70 in all.
  EXPECT_GT(set, 10);
}

TEST_F(Restart2D, FaultsStopTheRun) {
  // The sizes and table count are those of the program's domain, and version is what the caller
  // claims, so each case can disagree with the file in one respect. All the lines must appear in
  // the console text.
  struct Case {
    const char* file;
    int version, rows, cols, hq;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Only the first size differs.
      {"init32_restart_v2.krf", 2, 4, 2, 2,
       {"ERROR 2303 - Dimensions of domain and that in restart file are different.", "Domain:       4, 2",
        "Restart File: 3, 2"}},
      {"init32_restart_v1.krf", 1, 3, 3, 0,
       {"ERROR 2305 - Dimensions of domain and that in restart file are different.", "Domain:       3, 3",
        "Restart File: 3, 2"}},
      {"init32_restart_v2.krf", 2, 3, 2, 1, {"ERROR 2304 - Number of 2D HQ tables in restart file are different."}},
      // Reals of four bytes: the time record is half its length.
      {"init32_restart_v2_r4.krf", 2, 3, 2, 0, {"ERROR 2997 - Invalid restart file.", "Record 4 holds 4 bytes, expected 8"}},
      {"init32_restart_v2.krf", 1, 3, 2, 2, {"Should not be here [kdinit_restart]"}},
  };
  for (const Case& c : cases) {
    // Every case ends in a stop with the file still open, so the read state, the unit table and
    // the exit guard are all reset before the next, or it would not start from the beginning of
    // its own file.
    b2::restart_read_state().reset();
    core::unit_table().reset();
    gis::reset_gis_exits_guard();
    DomainState a("A", c.rows, c.cols, c.hq);
    const std::string text = fatal([&] { read(1, 1, data(c.file), c.version, a); });
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << c.file << "\n" << text;
  }
}

TEST_F(Restart2D, ShortAndDamagedFiles) {
  std::ifstream in(data("init32_restart_v2.krf"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The lost 100 bytes belong to domain 2, at the end of the file, so domain 1 must still read
  // completely.
  bytes.resize(bytes.size() - 100);
  std::ofstream(path("short.krf"), std::ios::binary) << bytes;
  DomainState a("A", 3, 2, 2), b("B", 2, 3, 0);
  read(1, 2, path("short.krf"), 2, a);
  // The last cell of the last real field, 100000 + 12000 + 70 + 6 = 112076, shows that domain 1
  // was read through to its end.
  EXPECT_EQ(a.value(11, a.d.nx, a.d.ny), real(fixture_real(1, 11, a.d.nx, a.d.ny)));
  EXPECT_EQ(a.hq[1], real(6.5));
  const std::string text = fatal([&] { read(2, 2, path("short.krf"), 2, b); });
  EXPECT_NE(text.find("End of Restart File Encountered"), std::string::npos) << text;

  // The closing length of the header record no longer matches its opening one.
  bytes[2004] = static_cast<char>(bytes[2004] ^ 1);
  std::ofstream(path("damaged.krf"), std::ios::binary) << bytes;
  b2::restart_read_state().reset();
  core::unit_table().reset();
  gis::reset_gis_exits_guard();
  const std::string damaged = fatal([&] { read(1, 2, path("damaged.krf"), 2, a); });
  EXPECT_NE(damaged.find("ERROR 2997 - Invalid restart file."), std::string::npos) << damaged;
  EXPECT_NE(damaged.find("Record 1 is not framed by its length"), std::string::npos) << damaged;
}

TEST_F(Restart2D, InitialWaterLevels) {
  DomainState a("A", 3, 2, 0);
  auto& h = a.reals[0];
  auto& u = a.reals[1];
  auto& v = a.reals[2];
  auto& code = a.flags[1];  // the cells' codes
  h.assign(h.size(), real(0));
  // These values lie on either side of the limit for a level that counts as zero: 0.00005 and
  // -0.00009 are replaced, and 0.0002 is kept.
  h[a.at(3, 3)] = real(0.00005);
  h[a.at(4, 3)] = real(0.0002);
  h[a.at(1, 1)] = real(-0.00009);
  b2::InitialLevelSettings s;
  s.automatic = true;
  s.automatic_level = real(2.5);
  b2::set_initial_water_levels(0, a.d, s, h, u, v, code);
  EXPECT_EQ(h[a.at(3, 3)], real(2.5));
  EXPECT_EQ(h[a.at(1, 1)], real(2.5)) << "over the whole padded grid";
  EXPECT_EQ(h[a.at(4, 3)], real(0.0002));
  EXPECT_NE(out().find("Setting zero 2D initial water levels (IWL) to 2.5 based on the water level boundary at the "
                       "simulation start."),
            std::string::npos);

  // A constant level: the window's cells the solve takes (codes 1 to 4) take it, the
  // others (dry land, null cells) 0; velocities 0.
  s = {};
  // The settings were just rebuilt, so the automatic level is off and the constant one applies.
  // Cells still hold results of the first call, such as 2.5 at (5, 3), so a 0 there must come from
  // this call.
  s.constant_level = real(1.25);
  code.assign(code.size(), 0);
  code[a.at(3, 4)] = 1;
  code[a.at(4, 4)] = 2;
  code[a.at(5, 3)] = -1;
  b2::set_initial_water_levels(0, a.d, s, h, u, v, code);
  EXPECT_EQ(h[a.at(3, 4)], real(1.25));
  EXPECT_EQ(h[a.at(4, 4)], real(1.25));
  EXPECT_EQ(h[a.at(5, 3)], real(0));
  EXPECT_EQ(h[a.at(4, 3)], real(0));
  EXPECT_EQ(h[a.at(1, 1)], real(2.5)) << "outside the window";
  // Cell (5, 4) has code 0, so velocities are zeroed in the window whatever the code, while the
  // ghost cell below keeps its -7.
  EXPECT_EQ(u[a.at(5, 4)], real(0));
  EXPECT_EQ(u[a.at(1, 1)], real(-7));
  EXPECT_NE(out().find("Setting constant initial water level of    1.250"), std::string::npos);

  // Levels the geometry set stay.
  s.domain_has_levels = true;
  // The new level of 9 differs from the 1.25 already in place, so an overwrite would show.
  s.constant_level = real(9);
  b2::set_initial_water_levels(0, a.d, s, h, u, v, code);
  EXPECT_EQ(h[a.at(3, 4)], real(1.25));
}

}  // namespace
}  // namespace kivran::testing
