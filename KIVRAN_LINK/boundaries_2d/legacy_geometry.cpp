/*
 * Loads a 2D domain's cell codes, bed depths, friction, stress and water level grids from a
 * sequential file of framed records into the padded fields of KgfGrids. KgfReader ends the run
 * with a message when a record does not read, so kdrdgeof can take the records in file order
 * without testing each result. That order is fixed: the flags in the fifth record decide which
 * later records are expected, and one record too many or too few would shift what follows. Depths
 * are scaled once read, and the bed copy is taken after that.
 */
#include "boundaries_2d/legacy_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "boundaries_2d/framed_records.h"
#include "cell_selection/fixed_format.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis_objects/lookup_routines.h"

namespace kivran::boundaries_2d {

namespace {

constexpr int kHeaderFlags = 5;

class KgfReader {
 public:
  // The domain is held by reference and must outlive the reader. A window whose last row or column
  // lies before its first counts as zero cells, since a negative count would become a huge size in
  // window().
  KgfReader(core::UnitFile* f, const geometry_control::Domain2D& d)
      : r_(f), d_(d), ni_(std::max(d.last_row - d.first_row + 1, 0)), nj_(std::max(d.last_col - d.first_col + 1, 0)) {}

  // The record number shown is one past those already read, so it names the record that failed.
  // The width of reals is shown because a file written with another width fails on its length: 100
  // cells take 400 bytes as 4-byte reals and 800 as 8-byte ones.
  void check(RecordStatus st, std::int64_t expected) {
    if (st == RecordStatus::ok) return;
    if (st == RecordStatus::end_of_file) gis_objects::gis_error_exit("ERROR 2093 - End of KGF File encountered, kdrdgeof");
    if (st == RecordStatus::wrong_length) {
      core::post_message(1, "ERROR 2093 - Reading KGF File, kdrdgeof",
                         "Record " + std::to_string(r_.records_read() + 1) + " holds " + std::to_string(r_.found_length()) +
                             " bytes, expected " + std::to_string(expected) + " (reals of " +
                             std::to_string(kRealBytes) + " bytes)");
      gis::gisExits();
    }
    gis_objects::gis_error_exit("ERROR 2093 - Reading KGF File, kdrdgeof");
  }
  void skip() { check(r_.skip(), 0); }
  template <class T>
  void read(std::size_t count, T* out) {
    const auto bytes = static_cast<std::int64_t>(count * sizeof(T));
    check(r_.read_exact(bytes, out), bytes);
  }
  std::size_t window() const { return static_cast<std::size_t>(ni_) * static_cast<std::size_t>(nj_); }
  // A grid of the active window into its place in a padded field.
  template <class T>
  void grid(std::span<T> field) {
    // The record holds the window alone, packed without padding, so it is read into a buffer and
    // spread out cell by cell. Field cells outside the window keep what they held.
    std::vector<T> w(window());
    read(w.size(), w.data());
    std::size_t k = 0;
    for (int j = d_.first_col; j <= d_.last_col; ++j)
      for (int i = d_.first_row; i <= d_.last_row; ++i) field[at(i, j)] = w[k++];
  }
  // Reads into a buffer that is dropped, so that an unused grid still has its length checked,
  // which skip() has no expected length for.
  void discard_grid() {
    std::vector<real> w(window());
    read(w.size(), w.data());
  }
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(d_.nx);
  }
  int ni() const { return ni_; }
  int nj() const { return nj_; }

 private:
  FramedReader r_;
  const geometry_control::Domain2D& d_;
  int ni_, nj_;
};

void log_line(int log_unit, const std::string& text) { core::write_unit_line(log_unit, text); }

// Covers the optional grids too, because the reading code indexes the fields without further
// bounds checks.
bool grids_fit(const KgfGrids& g, std::size_t plane) {
  for (std::size_t n : {g.code.size(), g.zh.size(), g.zc.size(), g.zu.size(), g.zv.size(), g.weir_u.size(),
                        g.weir_v.size(), g.friction.size(), g.coefficients.size(), g.wave[0].size(), g.wave[1].size(),
                        g.wave[2].size(), g.wave[3].size(), g.wind[0].size(), g.wind[1].size(), g.h.size(),
                        g.bed_copy.size()})
    if (n < plane) return false;
  return true;
}

}  // namespace

KgfContents kdrdgeof(int& unit, int log_unit, const geometry_control::Domain2D& d, KgfGrids& g, const KgfOptions& o) {
  core::UnitFile* file = core::unit_file(unit);
  if (file == nullptr) gis_objects::gis_error_exit("ERROR 2093 - Reading KGF File, kdrdgeof");
  const std::size_t plane = static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
  // The window must lie on the grid the fields cover.
  if (!grids_fit(g, plane) || d.first_row < 1 || d.first_col < 1 || d.last_row > d.nx || d.last_col > d.ny)
    gis_objects::gis_error_exit("ERROR 2093 - Reading KGF File, kdrdgeof");
  file->rewind();
  KgfReader r(file, d);
  KgfContents out;
  r.skip();  // two title lines, then two records of no use here
  r.skip();
  r.skip();
  r.skip();
  // A flag is set by the value 1 alone; -1 or 2 reads as clear.
  std::int32_t flags[kHeaderFlags] = {};
  r.read(kHeaderFlags, flags);
  const bool wave = flags[0] == 1, wind = flags[1] == 1, iwl = flags[2] == 1, weir = flags[4] == 1;
  out.detailed = flags[3] == 1;
  // Here k is the record number: four records were skipped and the fifth held the flags, so six
  // more go by and the factor is record 12.
  for (int k = 6; k <= 11; ++k) r.skip();
  real factor = 0;
  r.read(1, &factor);

  log_line(log_unit, "Reading KGF File:  Grid Definitions");
  r.grid(g.code);
  if (out.detailed) {
    log_line(log_unit, "Reading KGF File:  Detailed Geometry");
    // Unlike the other grids, this record runs row by row with the column fastest. Each row gives
    // zc, zv pairs for its columns, then zu, zh pairs: with two columns, the first eight values
    // are zc, zv, zc, zv, zu, zh, zu, zh.
    std::vector<real> w(r.window() * 4);
    r.read(w.size(), w.data());
    std::size_t k = 0;
    for (int i = d.first_row; i <= d.last_row; ++i) {
      for (int j = d.first_col; j <= d.last_col; ++j) {
        g.zc[r.at(i, j)] = w[k++];
        g.zv[r.at(i, j)] = w[k++];
      }
      for (int j = d.first_col; j <= d.last_col; ++j) {
        g.zu[r.at(i, j)] = w[k++];
        g.zh[r.at(i, j)] = w[k++];
      }
    }
  } else {
    log_line(log_unit, "Reading KGF File:  Standard Geometry");
    r.grid(g.zh);
  }

  auto each_window_cell = [&](auto fn) {
    for (int j = d.first_col; j <= d.last_col; ++j)
      for (int i = d.first_row; i <= d.last_row; ++i) fn(r.at(i, j));
  };
  // A factor of zero, or one smaller than 1e-6 in size, means no scaling, so it cannot flatten the
  // bed to zero. With 0.5 a depth of 10 becomes 5.
  if (std::abs(factor) >= real(1.0e-6)) {
    log_line(log_unit, "Reading KGF File:  Adjusting Depths by Factor of" + cell_selection::f_field(factor, 8, 3));
    each_window_cell([&](std::size_t p) {
      g.zh[p] *= factor;
      if (out.detailed) {
        g.zc[p] *= factor;
        g.zu[p] *= factor;
        g.zv[p] *= factor;
      }
    });
  }

  log_line(log_unit, "Reading KGF File:  Friction Parameters");
  r.grid(g.friction);
  log_line(log_unit, "Reading KGF File:  Chezy/Manning Coeffs");
  r.grid(g.coefficients);
  // The wave and wind grids, read where the run applies those stresses and passed over
  // otherwise.
  auto stress_grids = [&](bool in_file, bool applied, const char* read_text, const char* skip_text,
                          auto& grids) {
    // Grids that are present but not applied must still be consumed, or the next section would
    // start on one of them. With the flag clear the fields stay as they were, even if the run
    // applies the stress.
    if (!in_file) return;
    r.skip();
    log_line(log_unit, applied ? read_text : skip_text);
    for (auto& f : grids)
      if (applied)
        r.grid(f);
      else
        r.discard_grid();
  };
  stress_grids(wave, o.wave_stresses, "Reading KGF File:  Wave Information",
               "Reading KGF File:  Skipping Wave Data", g.wave);
  stress_grids(wind, o.wind_stresses, "Reading KGF File:  Wind Information",
               "Reading KGF File:  Skipping Wind Data", g.wind);
  if (iwl) {
    log_line(log_unit, "Reading KGF File:  Initial Water Levels");
    r.skip();
    r.grid(g.h);
    out.initial_levels = true;
  }
  if (weir) {
    log_line(log_unit, "Reading KGF File:  Weir Coefficients");
    log_line(log_unit, "SORRY - Feature disabled");
    gis::gisExits();
  }
  if (o.weir_flow) {
    std::fill_n(g.weir_u.begin(), plane, real(0));
    std::fill_n(g.weir_v.begin(), plane, real(0));
  }
  // Must follow the scaling, so that the copy holds the adjusted depths.
  each_window_cell([&](std::size_t p) { g.bed_copy[p] = out.detailed ? g.zc[p] : g.zh[p]; });
  core::close_unit(unit);
  return out;
}

}  // namespace kivran::boundaries_2d
