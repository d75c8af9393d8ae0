/*
 * Restores the 2D state of a run from a binary restart file, and sets starting water levels. One
 * file holds the domains one after another, so read_restart_2d is called for domains 1, 2 and so
 * on in order: the first call opens the file, later calls go on from where it stands, and the last
 * closes it. The open unit and the status text live in restart_read_state() between calls. The
 * version picks the layout: 2 holds whole padded fields, several to a record, and 1 holds the real
 * cells, one field to a record. Either way, inactive cells are cleared afterwards.
 */
#include "boundaries_2d/restart_2d.h"

#include <cmath>
#include <type_traits>
#include <vector>

#include "boundaries_2d/cell_codes.h"
#include "boundaries_2d/framed_records.h"
#include "cell_selection/fixed_format.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/lookup_routines.h"
#include "kivran/module_reset.h"

namespace kivran::boundaries_2d {

namespace {

constexpr int kHeaderInts = 20;

std::string itext(long long v) { return std::to_string(v); }

[[noreturn]] void numbered(const std::string& line1, const std::string& line2 = {}, const std::string& line3 = {}) {
  core::post_message(1, line1, line2, line3);
  gis::gisExits();
}

// Ends the run for a record that did not read.
[[noreturn]] void record_fault(RecordStatus st, const FramedReader& r, std::int64_t expected) {
  const RestartReadState& s = restart_read_state();
  if (st == RecordStatus::end_of_file) gis_objects::gis_error_exit("End of Restart File Encountered");
  if (st == RecordStatus::wrong_length)
    numbered("ERROR 2997 - Invalid restart file.", s.status,
             "Record " + itext(r.records_read() + 1) + " holds " + itext(r.found_length()) + " bytes, expected " +
                 itext(expected));
  numbered("ERROR 2997 - Invalid restart file.", s.status,
           "Record " + itext(r.records_read() + 1) + " is not framed by its length");
}

// Takes the result of a read and returns only if it succeeded, so callers can use the data on the
// next line.
void need(RecordStatus st, const FramedReader& r, std::int64_t expected) {
  if (st != RecordStatus::ok) record_fault(st, r, expected);
}

// Whole padded fields, one after another in one record.
void read_reals(FramedReader& r, std::size_t plane, std::initializer_list<std::span<real>> fields) {
  // The file holds 8-byte reals whatever the build's width. With a plane of 100 cells, three
  // fields make one record of 2400 bytes, and cell 5 of the second field is all[105].
  std::vector<real> all(plane * fields.size());
  need(r.read_doubles(all.size(), all.data()), r, static_cast<std::int64_t>(all.size()) * 8);
  std::size_t k = 0;
  for (std::span<real> f : fields) {
    for (std::size_t p = 0; p < plane; ++p) f[p] = all[k * plane + p];
    ++k;
  }
}

// A flag held in a byte takes any set 4-byte logical as set (-1): a value the byte cannot hold
// would otherwise wrap, and 256 would read as clear.
template <class T, class Stored>
T narrowed(Stored v) {
  if constexpr (std::is_same_v<T, std::int8_t>)
    return v != 0 ? std::int8_t{-1} : std::int8_t{0};
  else
    return static_cast<T>(v);
}

// The file's 4-byte logicals into flags of either width.
template <class... F>
void read_flags(FramedReader& r, std::size_t plane, std::span<F>... fields) {
  // The fields may mix flag widths, which is why they come as a parameter pack and not a list.
  // They are taken left to right, so the argument order must be the order in the file.
  std::vector<std::int32_t> all(plane * sizeof...(F));
  need(r.read_exact(static_cast<std::int64_t>(all.size()) * 4, all.data()), r, static_cast<std::int64_t>(all.size()) * 4);
  std::size_t k = 0;
  auto take = [&](auto f) {
    for (std::size_t p = 0; p < plane; ++p) f[p] = narrowed<typename decltype(f)::element_type>(all[k * plane + p]);
    ++k;
  };
  (take(fields), ...);
}

// One field of the real cells (3..n+2 in each direction), as layout 1 holds it.
template <class T>
void read_block(FramedReader& r, const geometry_control::Domain2D& d, std::span<T> field) {
  const std::size_t n = static_cast<std::size_t>(d.n_rows) * static_cast<std::size_t>(d.n_cols);
  // Flags of either width are 4-byte logicals in the file.
  using Stored = std::conditional_t<std::is_integral_v<T>, std::int32_t, T>;
  std::vector<Stored> block(n);
  if constexpr (std::is_integral_v<T>)
    need(r.read_exact(static_cast<std::int64_t>(n) * 4, block.data()), r, static_cast<std::int64_t>(n) * 4);
  else
    need(r.read_doubles(n, block.data()), r, static_cast<std::int64_t>(n) * 8);
  // Row 1, column 1 of the block goes to offset 2 + 2 * nx, past two padding cells each way; with
  // nx = 10 that is 22. The padding cells are not written.
  std::size_t k = 0;
  for (int j = 1; j <= d.n_cols; ++j)
    for (int i = 1; i <= d.n_rows; ++i)
      field[static_cast<std::size_t>(i + 1) + static_cast<std::size_t>(j + 1) * static_cast<std::size_t>(d.nx)] =
          narrowed<T>(block[k++]);
}

// Clears the state that the file may hold for cells whose code is 0 or -1, so that no water or
// flow is left in them. It relies on f.code being filled beforehand.
void clean_inactive_cells(const geometry_control::Domain2D& d, RestartFields& f) {
  auto at = [&](int i, int j) { return core::index0(i) + core::index0(j) * static_cast<std::size_t>(d.nx); };
  // Starting at 2 keeps i - 1 and j - 1 on the grid for the face entries below.
  for (int j = std::max(d.first_col, 2); j <= std::min(d.last_col, d.ny); ++j) {
    for (int i = std::max(d.first_row, 2); i <= std::min(d.last_row, d.nx); ++i) {
      const std::size_t p = at(i, j);
      const std::int32_t c = f.code[p];
      if (c != 0 && c != -1) continue;
      // The array is optional. It tells the two inactive codes apart: -1 for code -1 and 0 for
      // code 0, with entries of other cells left alone.
      if (!f.code_is_null.empty()) f.code_is_null[p] = c == -1 ? -1 : 0;
      f.h2[p] = f.h1[p] = 0;
      f.cdry[p] = f.cact[p] = f.cwet[p] = 0;
      // A cell has a u face on either side, its own entry and that of column j - 1. Both are
      // cleared, even where the neighbour is active, so nothing flows through the shared face.
      for (const std::size_t q : {p, at(i, j - 1)}) {
        f.u2[q] = f.u1[q] = 0;
        f.uwet[q] = 0;
      }
      // The same for the v faces, where the second entry belongs to row i - 1.
      for (const std::size_t q : {p, at(i - 1, j)}) {
        f.v2[q] = f.v1[q] = 0;
        f.vwet[q] = 0;
      }
    }
  }
}

// code_is_null is left out because it may be empty, and the HQ arrays because they are sized by
// table and not by cell.
bool fields_fit(const RestartFields& f, std::size_t plane) {
  for (std::size_t n : {f.h2.size(), f.u2.size(), f.v2.size(), f.h1.size(), f.u1.size(), f.v1.size(), f.fru.size(),
                        f.frv.size(), f.frdu.size(), f.frdv.size(), f.upu.size(), f.upv.size(), f.cdry.size(),
                        f.cact.size(), f.cwet.size(), f.uwet.size(), f.vwet.size(), f.code.size()})
    if (n < plane) return false;
  return true;
}

}  // namespace

RestartReadState& restart_read_state() {
  // A function-local static is built on first use, so it is ready even if another file's static
  // initialiser asks for it.
  static RestartReadState s;
  return s;
}

// The variable exists for its initialiser, which registers the reset at program start; its value
// is not read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { restart_read_state().reset(); });

// Looks at the file through its own handle, leaving the shared unit alone. The version is the
// first integer of the third record, after a title and the grid size. Returns 0 if the file does
// not open or one of those records does not read.
int restart_file_version(const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return 0;
  core::UnitFile file(fp, path, "UI", core::FileForm::kUnformatted, false, 0);
  FramedReader r(&file);
  std::int32_t dims[2] = {0, 0}, version = 0;
  if (r.skip() != RecordStatus::ok || r.read_exact(8, dims) != RecordStatus::ok ||
      r.read_prefix(4, &version) != RecordStatus::ok)
    return 0;
  return version;
}

void read_restart_2d(int log_unit, int domain, int domain_count, const std::string& path, int version,
                     const geometry_control::Domain2D& d, RestartFields& f) {
  RestartReadState& s = restart_read_state();
  if (domain == 1) {
    // A unit left open by an earlier read is closed first, so its handle is not lost.
    if (s.unit > 0) core::close_unit(s.unit);
    core::open_unit(s.unit, "UI", path, 0);
    s.status = core::pad(std::string("Reading Restart File ") + std::string(core::trim(path)), 80);
    s.status = std::string(core::trim_right(s.status));
    core::write_console_and_log(log_unit, s.status + "...");
  }
  core::UnitFile* file = core::unit_file(s.unit);
  if (file == nullptr) gis_objects::gis_error_exit(s.status);
  // The reader keeps no position of its own: each call goes on from where the file stands.
  FramedReader r(file);
  // The title stands once at the head of the file, while the size and header records come before
  // each domain's fields.
  if (domain == 1) need(r.skip(), r, 0);

  std::int32_t size[2] = {0, 0};
  need(r.read_exact(8, size), r, 8);
  std::int32_t header[kHeaderInts] = {};
  // Just the version, the first integer, is taken; the full header length serves for the error
  // message.
  need(r.read_prefix(4, header), r, 4 * kHeaderInts);
  if (domain == 1) {
    core::write_console_and_log(log_unit, "   Restart File Version:" + cell_selection::i_field(header[0], 2));
    // The caller's version selects the layout below, so it has to agree with the file. This and
    // the time record apply to the first domain only.
    if (header[0] != version) gis::gis_internal_error("[kdinit_restart]");
    double time = 0.0;
    need(r.read_exact(8, &time), r, 8);
    core::write_console_and_log(log_unit, "   Time in Restart File = " +
                                              std::string(core::trim(core::real_to_text(static_cast<real>(time)))));
  }
  if (version != 1 && version != 2) numbered("ERROR 2997 - Invalid restart file.");

  const std::size_t plane = static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
  if (!fields_fit(f, plane)) gis::gis_internal_error("[kdinit_restart fields]");
  // Version 2 stores padded sizes, so 4 is taken off for display: 104 by 54 is shown as 100 by 50.
  // Version 1 stores the real sizes.
  const int shown1 = version == 2 ? size[0] - 4 : size[0];
  const int shown2 = version == 2 ? size[1] - 4 : size[1];
  core::write_console_and_log(log_unit, "   Reading Domain " + std::string(core::trim(d.name)) + ".  Grid Size " +
                                            itext(shown1) + " by " + itext(shown2));
  const int want1 = version == 2 ? d.nx : d.n_rows;
  const int want2 = version == 2 ? d.ny : d.n_cols;
  if (size[0] != want1 || size[1] != want2) {
    const int less = version == 2 ? 4 : 0;
    numbered(version == 2 ? "ERROR 2303 - Dimensions of domain and that in restart file are different."
                          : "ERROR 2305 - Dimensions of domain and that in restart file are different.",
             "Domain:       " + itext(want1 - less) + ", " + itext(want2 - less),
             "Restart File: " + itext(size[0] - less) + ", " + itext(size[1] - less));
  }

  if (version == 2) {
    read_reals(r, plane, {f.h2, f.u2, f.v2});
    read_reals(r, plane, {f.h1, f.u1, f.v1});
    read_reals(r, plane, {f.fru, f.frv, f.frdu, f.frdv});
    read_flags(r, plane, f.cdry, f.cact, f.cwet, f.uwet, f.vwet);
    read_reals(r, plane, {f.upu, f.upv});
    // The count is in the file even when there are no tables; the record of values follows only
    // when there is at least one.
    std::int32_t hq = 0;
    need(r.read_exact(4, &hq), r, 4);
    if (hq != static_cast<std::int32_t>(f.hq_floor.size()))
      numbered("ERROR 2304 - Number of 2D HQ tables in restart file are different.");
    // The floors, then (in files that hold them) the smoothed flows the boundaries go on from.
    if (hq >= 1) {
      std::vector<double> v;
      const std::size_t n = f.hq_floor.size();
      const RecordStatus st = r.read_any_doubles(v);
      // With three tables, 3 values are floors alone and 6 are floors then flows. Another count is
      // treated as a record of the wrong length.
      if (st != RecordStatus::ok || (v.size() != n && v.size() != 2 * n))
        record_fault(st == RecordStatus::ok ? RecordStatus::wrong_length : st, r, static_cast<std::int64_t>(hq) * 8);
      for (std::size_t k = 0; k < n; ++k) f.hq_floor[k] = static_cast<real>(v[k]);
      // Stays false when the file has no flows or the caller gave no room for them, and hq_flow is
      // then left as it was.
      f.hq_flow_read = v.size() == 2 * n && f.hq_flow.size() >= n;
      if (f.hq_flow_read)
        for (std::size_t k = 0; k < n; ++k) f.hq_flow[k] = static_cast<real>(v[n + k]);
    }
  } else {
    // This layout has no frdu, frdv, upu, upv or HQ values, so those fields keep what the caller
    // put in them.
    for (std::span<real> x : {f.h2, f.u2, f.v2, f.h1, f.u1, f.v1, f.fru, f.frv}) read_block(r, d, x);
    for (std::span<std::int8_t> x : {f.cdry, f.cact}) read_block(r, d, x);
    read_block(r, d, f.cwet);
    for (std::span<std::int8_t> x : {f.uwet, f.vwet}) read_block(r, d, x);
  }
  // Comes after either layout has been read, since the reads would otherwise overwrite the cleared
  // values.
  clean_inactive_cells(d, f);
  if (domain >= domain_count) core::close_unit(s.unit);
}

// The automatic level is tried first, then levels the domain already has, then the constant level.
// Fields smaller than the padded grid make it return without setting anything.
void set_initial_water_levels(int log_unit, const geometry_control::Domain2D& d, const InitialLevelSettings& s,
                              std::span<real> h, std::span<real> u, std::span<real> v,
                              std::span<const std::int32_t> code) {
  const std::size_t plane = static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
  if (h.size() < plane || u.size() < plane || v.size() < plane || code.size() < plane) return;
  if (s.automatic) {
    core::write_console_and_log(log_unit, "Setting zero 2D initial water levels (IWL) to " +
                                              std::string(core::trim(core::real_to_text(s.automatic_level))) +
                                              " based on the water level boundary at the simulation start.");
    // A level within 0.0001 of zero counts as not set: 0.00005 is replaced and 0.01 is kept. This
    // runs over the whole padded grid, inactive cells included, and leaves the velocities alone.
    for (std::size_t p = 0; p < plane; ++p)
      if (std::abs(h[p]) < real(0.0001)) h[p] = s.automatic_level;
    return;
  }
  if (s.domain_has_levels) return;
  core::write_console_and_log(log_unit,
                              "Setting constant initial water level of" + cell_selection::f_field(s.constant_level, 9, 3));
  // The constant level replaces what the window held: active cells get the level, others zero, and
  // both velocities start at rest. Cells outside the window are not touched.
  for (int j = std::max(d.first_col, 1); j <= std::min(d.last_col, d.ny); ++j) {
    for (int i = std::max(d.first_row, 1); i <= std::min(d.last_row, d.nx); ++i) {
      const std::size_t p = core::index0(i) + core::index0(j) * static_cast<std::size_t>(d.nx);
      h[p] = active_cell_code(code[p]) ? s.constant_level : real(0);
      u[p] = v[p] = 0;
    }
  }
}

}  // namespace kivran::boundaries_2d
