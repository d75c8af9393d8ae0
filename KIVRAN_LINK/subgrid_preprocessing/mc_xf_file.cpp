/*
 * Loads a prepared lattice of elevation samples and leaves it in the sub-grid state as a list of
 * points with row, column and value. The extension picks the reader's mode, then a header of 20
 * integers and 20 doubles is compared with the domain and the working sample frequency. Mismatches
 * are logged together before the run is ended, so one attempt shows them all. Only after that is
 * the list allocated and filled row by row, skipping null samples. The reader hides the difference
 * between binary and text, so the checks and the loop are written once.
 */
#include "subgrid_preprocessing/mc_xf_file.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;

namespace {

// Width of the program's own real; both the file extension and the header must agree with it.
constexpr int kEngineBytes = static_cast<int>(sizeof(real));

std::string txt(std::int64_t v) { return std::to_string(v); }
std::string precise(double v) { return core::real_to_text_precise(v); }

// The file's numbers, binary or free-format text. A text group starts on a new line and may
// run over several; what is left of its last line is dropped.
class XfInput {
 public:
  // The width matters only for binary sample rows; header integers are read as 4 bytes and header
  // reals as 8, whatever the extension.
  XfInput(const std::string& file, bool text, int bytes) : text_(text), bytes_(bytes) {
    in_.open(file, text ? std::ios::in : std::ios::in | std::ios::binary);
  }
  bool is_open() const { return in_.is_open(); }
  // False at the end of the file or on a value that is no number (`bad` set for the latter).
  bool ints(std::int32_t* out, int n) {
    if (!text_) return raw(out, static_cast<std::size_t>(n) * 4);
    return words(n, [&](int k, std::string_view w) {
      long long v = 0;
      const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
      // The whole word must be consumed, so "12.0" in an integer group is refused, not cut to 12.
      if (r.ec != std::errc{} || r.ptr != w.data() + w.size()) return false;
      out[k] = static_cast<std::int32_t>(v);
      return true;
    });
  }
  bool doubles(double* out, int n) {
    if (!text_) return raw(out, static_cast<std::size_t>(n) * 8);
    return reals(out, n);
  }
  // One row of samples at the file's own width.
  bool row(std::vector<double>& out) {
    const int n = static_cast<int>(out.size());
    if (text_) return reals(out.data(), n);
    if (bytes_ == 8) return raw(out.data(), out.size() * 8);
    buffer_.resize(out.size());
    if (!raw(buffer_.data(), out.size() * 4)) return false;
    // Widened to double so that callers handle one type for both file widths.
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = buffer_[k];
    return true;
  }
  // Separates an unreadable word from input that ends early; the row loop chooses its error
  // message by it.
  bool bad = false;

 private:
  bool raw(void* data, std::size_t n) {
    in_.read(static_cast<char*>(data), static_cast<std::streamsize>(n));
    // A short read counts as failure, so a truncated file is not taken as a full row.
    return static_cast<std::size_t>(in_.gcount()) == n;
  }
  bool reals(double* out, int n) {
    return words(n, [&](int k, std::string_view w) {
      // std::from_chars does not accept a leading plus sign, so it is removed first.
      if (!w.empty() && w.front() == '+') w.remove_prefix(1);
      double v = 0;
      const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
      if (r.ec != std::errc{} || r.ptr != w.data() + w.size()) return false;
      out[k] = v;
      return true;
    });
  }
  template <class Take>
  bool words(int n, Take take) {
    // Counts values, not lines: asked for 5, the lines "1, 2,3" and "4 5 6" give 1 to 5 and the 6
    // is dropped. Blank lines are passed over, and a run of separators counts as one. The carriage
    // return is a separator, so files with Windows line ends read the same.
    int k = 0;
    std::string line;
    while (k < n) {
      if (!std::getline(in_, line)) return false;
      std::size_t p = 0;
      while (k < n) {
        p = line.find_first_not_of(" \t,\r", p);
        if (p == std::string::npos) break;
        const std::size_t e = line.find_first_of(" \t,\r", p);
        const std::string_view w(line.data() + p, (e == std::string::npos ? line.size() : e) - p);
        if (!take(k, w)) {
          bad = true;
          return false;
        }
        ++k;
        p = e == std::string::npos ? line.size() : e;
      }
    }
    return true;
  }

  std::ifstream in_;
  bool text_;
  int bytes_;
  // Kept between calls so that 4-byte rows reuse one allocation.
  std::vector<float> buffer_;
};

[[noreturn]] void fail(const std::string& text) {
  sg::sgs_fatal(text);
  throw std::logic_error(text);  // not reached: the fatal path ends the run
}

}  // namespace

void read_xf_sgs_zpts(const std::string& file, int log_unit) {
  const auto both = [&](const std::string& t) { core::write_console_and_log(log_unit, t); };
  const std::string ext = core::file_extension_lower(file);
  int bytes = 0;
  bool text = false;
  if (ext == ".xf4") {
    bytes = 4;
  } else if (ext == ".xf8") {
    bytes = 8;
  } else if (ext == ".xft") {
    // Text has no width of its own, so it takes the program's and passes the extension check
    // below; the precision in the header must still match.
    bytes = kEngineBytes;
    text = true;
  } else {
    both("Should not be here read_xf_sgs_zpts[xf_r8], please contact " + std::string(core::kSupportContact));
    core::gis_exits();
  }
  const std::optional<std::string> host = core::find_input_path(file);
  if (!host) {
    // The opener's own message for a file that is not there.
    int unit = 0;
    core::open_unit(unit, text ? "I " : "BI", file, 0);
    core::close_unit(unit);
  }
  XfInput in(host.value_or(core::to_host_path(file)), text, bytes);
  if (!in.is_open()) fail("ERROR 2235 - End of file while reading XF file [read_xf_sgs_zpts]");
  std::array<std::int32_t, 20> hi{};
  std::array<double, 20> hr{};
  if (!in.ints(hi.data(), 20) || !in.doubles(hr.data(), 20))
    fail("ERROR 2235 - End of file while reading XF file [read_xf_sgs_zpts]");
  // Border width in cells around the domain. It is tested at once because the expected lattice
  // size and the offsets are computed from it.
  const int b = hi[13];
  if (b < 0 || b > 2) fail("ERROR 2235 - SGS xf file format, unexpected entry row/column border width");

  const gc::Domain2D& d = gc::domain_2d();
  // The grid carries two padding cells on each side, hence the 4. Rows go with nx and columns with
  // ny throughout this function.
  const int n_cells = d.nx - 4, m_cells = d.ny - 4;
  bool same = true;
  // Records a mismatch and carries on; the run is ended once, after the last comparison.
  const auto check = [&](bool ok, const std::string& head, std::initializer_list<std::string> lines) {
    if (ok) return;
    same = false;
    both(head);
    for (const std::string& l : lines) both(l);
  };
  check(hi[0] == 2, "SGS xf file format mismatch.", {"Expecting format 2, found " + txt(hi[0])});
  check(hi[1] == 1, "SGS xf file version mismatch.", {"Expecting version 1, found " + txt(hi[1])});
  check(bytes == kEngineBytes, "SGS xf file precision mismatch.",
        {"Expecting xf precision based on file extension of " + txt(kEngineBytes) + ", found " + txt(bytes)});
  check(hi[2] == kEngineBytes, "SGS model precision mismatch.",
        {"Expecting xf precision based on header information " + txt(kEngineBytes) + ", found " + txt(hi[2])});
  // Origins may differ by up to a tenth of the snap tolerance.
  const real tol = commands::control_settings().gis.snap_tolerance / real(10);
  check(gis::compare_real_tol(static_cast<real>(hr[0]), static_cast<real>(d.x0), &tol) == 0 &&
            gis::compare_real_tol(static_cast<real>(hr[1]), static_cast<real>(d.y0), &tol) == 0,
        "Domain Origin mismatch.",
        {"Expecting x origin of " + precise(d.x0) + ", found " + precise(hr[0]),
         "Expecting y origin of " + precise(d.y0) + ", found " + precise(hr[1])});
  // The domain holds its angle in radians and the header holds degrees.
  const double degrees = d.angle * 180.0 / 3.14159265359;
  check(gis::compare_real(static_cast<real>(hr[2]), static_cast<real>(degrees)) == 0, "Orientation Angle mismatch.",
        {"Expecting orientation angle of " + precise(degrees) + ", found " + precise(hr[2])});
  check(gis::compare_real_loose(static_cast<real>(hr[3]), static_cast<real>(d.cell_a)) == 0, "Cell Size mismatch.",
        {"Expecting cell size of " + precise(d.cell_a) + ", found " + precise(hr[3])});
  check(hi[4] == m_cells && hi[5] == n_cells, "Domain Grid Size mismatch.",
        {"Expecting Domain grid size (m,n) of " + txt(m_cells) + "," + txt(n_cells) + ", found " + txt(hi[4]) + "," +
         txt(hi[5])});
  // Makes the frequency of the level being sampled the working one before the header is compared
  // with it.
  sgs_set_level_frequency();
  const int f = sg::sgs_state().c_store.frequency;
  check(hi[6] == f, "SGS sample frequency mismatch.",
        {"Expecting SGS Sample frequency of " + txt(f) + ", found " + txt(hi[6])});
  // Neighbouring cells share the samples on their common edge, so a cell adds f - 1 columns and
  // one closes the line. With f = 11, 100 cells and a border of 1 this is 102 * 10 + 1 = 1021. The
  // 64-bit type also keeps the product of rows and columns from overflowing.
  const std::int64_t h = std::max(f - 1, 1);
  const std::int64_t n_cols = (m_cells + 2 * b) * h + 1, n_rows = (n_cells + 2 * b) * h + 1;
  check(hi[7] == n_cols && hi[8] == n_rows, "SGS sample grid size mismatch.",
        {"Expecting SGS sample grid size (m,n) of " + txt(n_cols) + "," + txt(n_rows) + ", found " + txt(hi[7]) +
         "," + txt(hi[8])});
  if (!same) fail("ERROR 3534 - SGS settings are different in XF file...");
  const int order = hi[14];
  if (order != 1 && order != 2) fail("ERROR 2235 - Expecting 1 or 2 in integer hread position 15");

  both("");
  both("Allocating " + txt(n_cols * n_rows * (kEngineBytes + 12) / 1000000) +
       "Mb memory for processing XF SGS Zpt GRID...(Method C)");
  sg::SgsState& st = sg::sgs_state();
  std::vector<double> values;
  try {
    // Sized for the full lattice, so the fill below cannot run past the end even when no sample is
    // null. Entries beyond tmp_count are blank.
    st.tmp_rec.assign(static_cast<std::size_t>(n_cols * n_rows), gc::XfPoint{});
    values.resize(static_cast<std::size_t>(n_cols));
  } catch (const std::bad_alloc&) {
    fail("ERROR 3500 - Could not allocate temporary memory (RAM) for processing SGS GRID...(Method C)");
  }
  st.tmp_rec_allocated = true;
  st.tmp_count = 0;
  // The first domain cell has padded index 3, and the border moves the lattice's start back: a
  // border of 0 starts at 3, a border of 2 at 1.
  st.c_offset1 = st.c_offset2 = 3 - b;
  st.c_points1 = static_cast<std::int32_t>(n_rows);
  st.c_points2 = static_cast<std::int32_t>(n_cols);
  // Narrowed to the same type as the samples, so that both sides of the null comparison are
  // rounded alike.
  const real null = static_cast<real>(hr[4]);
  std::int64_t count = 0;
  for (std::int64_t k = 1; k <= n_rows; ++k) {
    if (!in.row(values))
      fail(in.bad ? "ERROR 2235 - Unknown error reading XF file [read_xf_sgs_zpts]"
                  : "ERROR 2235 - End of file while reading XF file [read_xf_sgs_zpts]");
    // Order 2 stores rows ascending and order 1 descending: with 1021 rows, the first row read
    // under order 1 becomes row 1021 and the last becomes row 1.
    const std::int32_t row = static_cast<std::int32_t>(order == 2 ? k : n_rows + 1 - k);
    for (std::int64_t j = 1; j <= n_cols; ++j) {
      const real v = static_cast<real>(values[static_cast<std::size_t>(j - 1)]);
      // Skipped samples leave no gap in the list, which is why each point carries its own row and
      // column.
      if (gis::compare_real(v, null) == 0) continue;
      st.tmp_rec[static_cast<std::size_t>(count++)] = gc::XfPoint{row, static_cast<std::int32_t>(j), 0, v};
    }
  }
  // Set after the last row has been read; until then the count stays 0.
  st.tmp_count = count;
}

}  // namespace kivran::subgrid_preprocessing
