/*
 * A test names a folder, writes its model files, starts the module, sets up its domains in
 * ascending order, sizes the workspace once and then reads each domain into it. The passes are
 * tied together by next_, the counters each set-up receives by address and the workspace takes its
 * lengths from. Sizing therefore comes after the last set-up and before the first read. Console
 * text gathers in one stream, which the tests search for messages.
 */
#pragma once
// A model folder of small files for the module's tests, the module started on it through its
// export, and a domain set up and read through the exports as the engine calls them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ad_exports.h"
#include "ad_life_cycle.h"
#include "ad_state.h"
#include "core/console.h"
#include "core/terminator.h"
#include "fatal_capture.h"

namespace kivran::ad::testing {

namespace fs = std::filesystem;

// A folder left by an earlier run under the same name is deleted first, so no stale model or log
// file can be read. KIVRAN_TEST_WORK, when set, replaces the system's temporary folder.
inline fs::path work_dir(const std::string& name) {
  const char* work = std::getenv("KIVRAN_TEST_WORK");
  const fs::path dir = (work ? fs::path(work) : fs::temp_directory_path()) / ("ad_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Binary mode keeps line ends as written, so results can be compared byte for byte. A file that
// cannot be opened gives an empty string.
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The line layer of boundaries and the region layers of the tests.
inline std::string mif_head(const std::vector<std::string>& columns) {
  std::string s = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " + std::to_string(columns.size()) +
                  "\n";
  for (const std::string& c : columns) s += "  " + c + "\n";
  return s + "Data\n\n";
}
// The first corner is repeated to close the ring, hence five points for four corners: (30, 40, 50,
// 80) gives 30 40, 50 40, 50 80, 30 80, 30 40.
inline std::string mif_rectangle(double x1, double y1, double x2, double y2) {
  std::ostringstream s;
  s << "Region  1\n  5\n" << x1 << " " << y1 << "\n" << x2 << " " << y1 << "\n" << x2 << " " << y2 << "\n"
    << x1 << " " << y2 << "\n" << x1 << " " << y1 << "\n";
  return s.str();
}

// The text ends in a line break, so rows are appended directly. In "Salt,,0,0,10,1,2.5,0,100,0.5"
// the heat name is empty, the dispersion coefficients are 10 and 1 and the initial condition is
// 2.5.
inline constexpr const char* kHeader =
    "Name,Heat Name,Decay Rate,Settling Rate,Longitudinal Dispersion Coefficient,Transverse Dispersion "
    "Coefficient,Initial Condition,Minimum,Maximum,Minimum Dispersion\n";

// One domain's grid: cells of `cell` metres, `rows` along y (the first index) and `cols`
// along x (the second), origin at 0, 0.
struct Grid {
  int rows = 6, cols = 10;
  real cell = real(10);
  // Two padding cells lie on each side, so the domain's own rows are 3 to rows + 2. nx follows the
  // first index, which is y here: the default grid is 10 by 14 with padding, and the point x 85, y
  // 25 falls in padded cell (5, 11).
  std::int32_t nx() const { return rows + 4; }
  std::int32_t ny() const { return cols + 4; }
};

// What KDAD_SETUP_S2 returned.
struct SetupOut {
  // Tables are stored column by column with the domain as the row: domain d's entry in column k,
  // both from 1, is at (d - 1) + (k - 1) * KDAD_DOMAIN_ROWS.
  std::vector<std::int64_t> offsets = std::vector<std::int64_t>(2 * KDAD_DOMAIN_ROWS, 0);
  std::vector<std::int64_t> mass = std::vector<std::int64_t>(KDAD_DOMAIN_ROWS * 10, 0);
  std::int64_t bc_type = 0, bc_first = 0, bc_times = 0, bc_values = 0, bc_points = 0;
  std::int32_t count = 0, b = 0, p = 0, s = 0, mass_unit = 0;
  real divisor = 0;
  // The export gets this buffer with its length, so it must already have its eight characters
  // before the call.
  std::string word = std::string(8, ' ');
  logical4 write_mass = 0;
};

class AdFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    core::console_streams().out = &console_;
    core::console_streams().err = &console_;
  }
  // The streams point at console_, which dies with the fixture, so they must be let go here.
  void TearDown() override { core::console_streams().reset(); }

  void folder(const std::string& name) { dir_ = work_dir(name); }
  void write(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void start(std::int32_t scheme = 1, bool verbose = false) {
    const std::string control = path("model.kcf"), name = "model", base = path("log/model"), none, ext4 = ".tab",
                      check = path("check/model"), gis = ".mif", db = path("bc_dbase.csv");
    // The log and check base paths passed below lie in these folders.
    fs::create_directories(dir_ / "log");
    fs::create_directories(dir_ / "check");
    const logical4 off = kFalse4, on = kTrue4, v = to_logical4(verbose);
    const std::int32_t events = 0, width = static_cast<std::int32_t>(sizeof(real));
    KDAD_INITIALISE_S1(control.data(), name.data(), base.data(), &off, ext4.data(), &off, check.data(), none.data(),
                       none.data(), &on, db.data(), none.data(), none.data(), &events, &width, gis.data(), none.data(),
                       &v, &scheme, control.size(), name.size(), base.size(), ext4.size(), check.size(), none.size(),
                       none.size(), db.size(), none.size(), none.size(), gis.size(), none.size());
  }

  // domains counts all 2D domains, last_ad is the last that uses the module: with 3 and 2, the
  // shared scratch is placed by domain 2's call.
  SetupOut setup(int domain, int domains, int last_ad, const std::string& adcf, const std::string& kbc, const Grid& g) {
    SetupOut r;
    const logical4 on = kTrue4;
    const std::string a = path(adcf), k = kbc.empty() ? std::string() : path(kbc), none;
    const std::int32_t d = domain, n = domains, nx = g.nx(), ny = g.ny(), three = 3, ci = g.rows, cj = g.cols,
                       zero = 0, last = last_ad;
    const real cell = g.cell, angle = 0;
    const double x0 = 0, y0 = 0, mx = -50, my = -50;
    KDAD_SETUP_S2(&on, a.data(), &d, &n, k.data(), none.data(), none.data(), none.data(), &nx, &ny, &three, &three,
                  &ci, &cj, &zero, &zero, &cell, &cell, &angle, &x0, &y0, &zero, &zero, r.offsets.data(), &last,
                  &r.count, &mx, &my, r.mass.data(), &r.bc_type, &r.bc_first, &r.b, &r.p, &r.s, &r.bc_times,
                  &r.bc_values, &r.bc_points, &r.divisor, r.word.data(), &r.write_mass, &r.mass_unit, &next_[0],
                  &next_[1], &next_[2], &next_[3], &next_[4], a.size(), k.size(), none.size(), none.size(),
                  none.size(), r.word.size());
    return r;
  }

  // The same set-up behind the export, for the paths that end the run: an export turns the
  // end of the run into the process's exit, which a test cannot catch.
  void setup_inside(int domain, int domains, const std::string& adcf, const std::string& kbc, const Grid& g) {
    SetupCall k;
    k.control_file = path(adcf);
    k.bc_control_file = kbc.empty() ? std::string() : path(kbc);
    k.domain = domain;
    k.domains = domains;
    k.nx = g.nx();
    k.ny = g.ny();
    k.cell_size = k.cell_size_2 = g.cell;
    SetupResult r;
    setup_s2(k, next_, r);
  }

  // The workspace arrays sized by the set-ups so far.
  void allocate() {
    // Counters hold the next free one-based position, so each length includes one spare element,
    // and an untouched counter still gives an array of one. Calling this again wipes whatever has
    // been read.
    a_.assign(static_cast<std::size_t>(next_[0]), real(0));
    ia_.assign(static_cast<std::size_t>(next_[1]), 0);
    l_.assign(static_cast<std::size_t>(next_[2]), 0);
    d_.assign(static_cast<std::size_t>(next_[3]), 0.0);
    // This counter runs in units of four characters, the element length read() passes last; a
    // 40-character name takes ten units.
    c_.assign(static_cast<std::size_t>(4 * next_[4]), ' ');
    const std::size_t t = KDAD_DOMAIN_ROWS * 10;
    long_.assign(t, real(0));
    trans_.assign(t, real(0));
    min_.assign(t, real(0));
  }

  // Domain, files and grid must be those of the set-up, because the slices were sized from them.
  void read(int domain, int domains, const std::string& adcf, const std::string& kbc, const Grid& g) {
    const std::string a = path(adcf), k = kbc.empty() ? std::string() : path(kbc);
    const std::int32_t d = domain, n = domains, nx = g.nx(), ny = g.ny(), three = 3, ci = g.rows, cj = g.cols,
                       zero = 0;
    const real cell = g.cell, angle = 0, depth = real(0.002);
    const double x0 = 0, y0 = 0;
    KDAD_RDINPF(a.data(), &d, &n, k.data(), &nx, &ny, &three, &three, &ci, &cj, &zero, &zero, &cell, &cell, &angle,
                &x0, &y0, &depth, long_.data(), trans_.data(), min_.data(), a_.data(), ia_.data(), l_.data(),
                d_.data(), c_.data(), a.size(), k.size(), 4);
  }

  void read_inside(int domain, int domains, const std::string& adcf, const std::string& kbc, const Grid& g) {
    ReadCall k;
    k.control_file = path(adcf);
    // Unlike in read(), kbc must name a file here, as an empty name would become the folder's own
    // path.
    k.bc_control_file = path(kbc);
    k.domain = domain;
    k.domains = domains;
    k.nx = g.nx();
    k.ny = g.ny();
    k.cell_size = k.cell_size_2 = g.cell;
    rdinpf(k, a_.data(), ia_.data(), l_.data(), c_.data(), EngineTables{long_.data(), trans_.data(), min_.data()});
  }

  // The console text of a path that must end the run.
  std::string fatal_text(const std::function<void()>& fn) { return kivran::testing::fatal_console_text(console_, fn); }

  std::ostringstream console_;
  fs::path dir_;
  // The values carry over from one set-up to the next, which places a later domain's slices after
  // those of the earlier ones.
  std::int64_t next_[5] = {1, 1, 1, 1, 1};
  std::vector<real> a_, long_, trans_, min_;
  std::vector<std::int32_t> ia_;
  std::vector<logical4> l_;
  std::vector<double> d_;
  std::vector<char> c_;
};

}  // namespace kivran::ad::testing
