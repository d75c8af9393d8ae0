/*
 * Stores the temporary sub-grid samples in an open cache file and loads them again in place of new
 * sampling. Both layouts begin with the same integer and real headers, after which the approach
 * selects lattice records (Method C) or one array per quantity. The reader compares the headers
 * with the current settings before it takes any data: a mismatch warns and returns false, while a
 * short read ends the run. Samples pass through sgs_state() in both directions, so the list must
 * be filled before writing. Writer and reader must keep the same order and sizes.
 */
#include "subgrid_sampling/sgs_cache.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/xf_cache.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/raster_grids.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_sampling {

namespace gc = kivran::geometry_control;

namespace {

// Three 4-byte integers come first and the value fills the end of the record: 12 + 4 = 16 bytes
// with a 4-byte real. An 8-byte real starts at byte 16, leaving bytes 12 to 15 as padding, hence
// 24.
constexpr std::size_t kMethodCRecordBytes = sizeof(real) == 8 ? 24 : 16;

void write_bytes(std::FILE* f, const void* p, std::size_t n) {
  if (n > 0 && std::fwrite(p, 1, n, f) != n) sgs_fatal("ERROR 3521 - Error writing SGS parameters in XF file.");
}

void read_bytes(std::FILE* f, void* p, std::size_t n) {
  if (n == 0 || std::fread(p, 1, n, f) == n) return;
  if (std::feof(f)) sgs_fatal("ERROR 3523 - End of file encountered reading xf file [sgs_read_xf].");
  sgs_fatal("ERROR 3523 - Error reading SGS parameters XF file.");
}

// Puts the file position back after measuring, since the caller goes on reading from there. A
// failure gives a negative result, which the caller's `left >= 0` test turns down.
long bytes_left(std::FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end - here;
}

// The sample distance the block records: the domain's, or the grid's cell size when none
// was given for a grid.
double resolved_distance(double given, std::string_view grid_file) {
  // Only a grid can replace a negative distance, by its cell size dx; a TIN keeps the negative
  // value. Just the header is read before the grid is abandoned.
  if (given >= 0 || grid_file.empty()) return given;
  std::int32_t format = 0;
  gridded_inputs::GridHeader h;
  gridded_inputs::read_grid_header(grid_file, 0, format, h);
  gridded_inputs::abandon_grid(h.unit, format);
  return static_cast<double>(h.dx);
}

struct Limits {
  double distance = -1, frequency = 31;
};
// Writer and reader both compare the resolved distance, so an unset distance on a 2 m grid matches
// a later explicit setting of 2.
Limits input_limits(const SgsSettings& s, std::string_view grid_file) {
  if (grid_file.empty()) return {s.tin_sample_distance, s.tin_max_sample_freq};
  return {resolved_distance(s.grid_sample_distance, grid_file), s.max_sample_freq};
}

std::int32_t domain_frequency(int domain) {
  // The list is indexed from 1, so domain 0 shares the first entry with domain 1.
  return core::at1(commands::control_settings().extras.sgs_sample_frequency, std::max(1, domain));
}

// The grid file the cache serves, or none for a TIN.
std::string served_grid() {
  const gc::XfCacheState& x = gc::xf_cache_state();
  return core::str_contains_nocase(x.command, "READ GRID") ? x.source_file : std::string();
}

// Pads a short field with zeros and cuts a long one, so that a group has exactly `count` entries.
// The file stores no group lengths, and one entry too few would shift all groups after it.
template <class T>
void write_group(std::FILE* f, const std::vector<T>& field, int count) {
  std::vector<T> buffer(static_cast<std::size_t>(count), T{});
  for (std::size_t k = 0; k < buffer.size() && k < field.size(); ++k) buffer[k] = field[k];
  write_bytes(f, buffer.data(), buffer.size() * sizeof(T));
}

template <class T>
void read_group(std::FILE* f, std::vector<T>& field, int count) {
  field.resize(static_cast<std::size_t>(count));
  read_bytes(f, field.data(), field.size() * sizeof(T));
}

// The data groups of the block in their order: p1..p7, zmax, zmean, zmedian, ztag, zcentre,
// the two low-point fractions, the ADD amounts.
template <class F>
void each_group(SgsState& st, F&& f) {
  // This sequence is the file format for both directions. Reordering or adding a group makes
  // existing blocks unreadable, so kSgsXfVersion must change with it.
  SgsTemporary& t = st.tmp;
  for (auto& p : t.p) f(p);
  f(t.zmax);
  f(t.zmean);
  f(t.zmedian);
  f(t.ztag);
  f(t.zcentre);
  f(t.zlowpos[0]);
  f(t.zlowpos[1]);
  f(st.tmp_zadd);
}

void refuse() {
  core::post_message(1, "WARNING 3522 - SGS sampling method and/or distance are different from XF file. Trying to "
                        "read the original file...");
}

// Runs all three header tests so that the console lists each difference, not just the first. The
// sgs_state() lists are left alone until the whole block has been accepted.
bool read_method_c(std::FILE* xf, int domain, const std::array<std::int32_t, 10>& h1) {
  bool ok = true;
  if (h1[0] != kSgsXfVersion) ok = false, core::console_line("Older SGS xf file detected.");
  if (h1[1] != kMethodC) ok = false, core::console_line("SGS Approach does not match.");
  if (h1[2] != domain_frequency(domain)) ok = false, core::console_line("SGS sample frequency does not match.");
  std::int64_t m = 0;
  std::array<std::int32_t, 4> lattice{};
  if (ok) {
    read_bytes(xf, &m, sizeof m);
    read_bytes(xf, lattice.data(), sizeof lattice);
    // A count, lattice or window that neither the file nor the grid can hold is a foreign
    // or damaged block: the source is read again rather than allocated for.
    const gc::Domain2D& d = gc::domain_2d();
    // Measured after the count and lattice have been read, so what is left can be compared with
    // the records alone.
    const long left = bytes_left(xf);
    const std::int64_t f = domain_frequency(domain);
    // Dividing the bytes left avoids the overflow that multiplying a huge count could cause; the
    // sign test must precede the unsigned cast. With 1600 bytes left and 16-byte records, up to
    // 100 records fit.
    const bool fits_file = m >= 0 && left >= 0 && static_cast<std::uint64_t>(m) <= static_cast<std::uint64_t>(left) / kMethodCRecordBytes;
    // Neighbouring cells share their edge points, so 8 cells at frequency 5 span at most 8 x 4 + 1
    // = 33 points. The second count in the file belongs to nx and the first to ny.
    const bool fits_grid = lattice[0] >= 0 && lattice[1] >= 0 && lattice[0] < d.nx && lattice[1] < d.ny &&
                           lattice[2] >= 1 && lattice[3] >= 1 && lattice[3] <= std::int64_t{d.nx} * std::max<std::int64_t>(f - 1, 1) + 1 &&
                           lattice[2] <= std::int64_t{d.ny} * std::max<std::int64_t>(f - 1, 1) + 1;
    if (!fits_file || !fits_grid) ok = false, core::console_line("SGS sample lattice does not fit the grid.");
  }
  if (!ok) {
    refuse();
    return false;
  }
  SgsState& st = sgs_state();
  st.tmp_count = m;
  st.c_offset1 = lattice[0];
  st.c_offset2 = lattice[1];
  st.c_points2 = lattice[2];
  st.c_points1 = lattice[3];
  std::vector<unsigned char> bytes(static_cast<std::size_t>(m) * kMethodCRecordBytes);
  read_bytes(xf, bytes.data(), bytes.size());
  try {
    st.tmp_rec.assign(static_cast<std::size_t>(m), gc::XfPoint{});
  } catch (const std::bad_alloc&) {
    sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for reading SGS XF file...(Method C)");
  }
  st.tmp_rec_allocated = true;
  for (std::size_t k = 0; k < st.tmp_rec.size(); ++k) {
    const unsigned char* b = bytes.data() + k * kMethodCRecordBytes;
    gc::XfPoint& p = st.tmp_rec[k];
    // Copied field by field because the file's offsets, not the layout of XfPoint, define the
    // record.
    std::memcpy(&p.n, b, 4);
    std::memcpy(&p.m, b + 4, 4);
    std::memcpy(&p.kind, b + 8, 4);
    std::memcpy(&p.value, b + kMethodCRecordBytes - sizeof(real), sizeof(real));
  }
  return true;
}

}  // namespace

void sgs_write_xf(int log_unit, std::FILE* xf, int domain, int count) {
  (void)log_unit;
  const SgsSettings s = sgs_settings(domain);
  SgsState& st = sgs_state();
  std::array<std::int32_t, 10> h1{};
  std::array<real, 10> h2{};
  h1[0] = kSgsXfVersion;
  h1[1] = s.approach;
  if (s.approach == kMethodC) {
    h1[2] = domain_frequency(domain);
    write_bytes(xf, h1.data(), sizeof h1);
    write_bytes(xf, h2.data(), sizeof h2);
    // Method C takes its count from the state and ignores the `count` argument.
    const std::int64_t m = st.tmp_count;
    write_bytes(xf, &m, sizeof m);
    const std::array<std::int32_t, 4> lattice{st.c_offset1, st.c_offset2, st.c_points2, st.c_points1};
    write_bytes(xf, lattice.data(), sizeof lattice);
    // The zero fill matters: `kind` is not copied below, so it reads back as 0, and the padding
    // bytes are defined.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max<std::int64_t>(m, 0)) * kMethodCRecordBytes, 0);
    for (std::size_t k = 0; k < bytes.size() / kMethodCRecordBytes && k < st.tmp_rec.size(); ++k) {
      unsigned char* b = bytes.data() + k * kMethodCRecordBytes;
      const gc::XfPoint& p = st.tmp_rec[k];
      std::memcpy(b, &p.n, 4);
      std::memcpy(b + 4, &p.m, 4);
      std::memcpy(b + kMethodCRecordBytes - sizeof(real), &p.value, sizeof(real));
    }
    write_bytes(xf, bytes.data(), bytes.size());
    return;
  }
  core::console_line("Allocating temporary memory for writing SGS xf file...");
  core::console_line("   Allocated.");
  const std::string grid = served_grid();
  const Limits lim = input_limits(s, grid);
  h1[2] = s.radius_method;
  // The Zpts the sampling filled null samples from, in the header's spare words.
  const std::uint64_t before = gc::xf_cache_state().zpts_before;
  // The 64-bit count is split with the low word first: 2^32 + 5 is stored as 5 and 1.
  h1[3] = static_cast<std::int32_t>(static_cast<std::uint32_t>(before));
  h1[4] = static_cast<std::int32_t>(static_cast<std::uint32_t>(before >> 32));
  h2[0] = static_cast<real>(lim.distance);
  h2[1] = static_cast<real>(s.zh_sample_ratio);
  h2[2] = static_cast<real>(lim.frequency);
  h2[3] = static_cast<real>(s.grid_max_null_frac);
  h2[4] = static_cast<real>(s.partial_null_frac1);
  h2[5] = static_cast<real>(s.partial_null_frac2);
  write_bytes(xf, h1.data(), sizeof h1);
  write_bytes(xf, h2.data(), sizeof h2);
  count = std::max(count, 0);
  each_group(st, [&](auto& field) { write_group(xf, field, count); });
  core::console_line("Deallocating temporary memory for processing SGS xf file...");
  core::console_line("   Deallocated.");
}

bool sgs_read_xf(int log_unit, std::FILE* xf, int domain, int count, std::string_view grid_file) {
  (void)log_unit;
  const SgsSettings s = sgs_settings(domain);
  core::console_line("Checking SGS sampling information in SGS xf file...");
  std::array<std::int32_t, 10> h1{};
  std::array<real, 10> h2{};
  read_bytes(xf, h1.data(), sizeof h1);
  read_bytes(xf, h2.data(), sizeof h2);
  // Leaves before the element list is allocated, as Method C fills tmp_rec instead. A block of
  // another approach is then refused by its header.
  if (s.approach == kMethodC) return read_method_c(xf, domain, h1);
  count = std::max(count, 0);
  sgs_allocate_tmp(count);
  const Limits lim = input_limits(s, grid_file);
  bool ok = true;
  const auto check = [&](bool same, const char* text) {
    if (same) return;
    ok = false;
    core::console_line(text);
  };
  // The header was written as `real`, so the setting is narrowed in the same way first; otherwise
  // 0.1 in double precision could differ from its own stored copy.
  const auto same = [](real a, double b) { return gis::compare_real(a, static_cast<real>(b)) == 0; };
  check(h1[0] == kSgsXfVersion, "Older SGS xf file detected.");
  check(h1[1] == s.approach, "SGS Approach does not match.");
  check(h1[2] == s.radius_method, "SGS Radius Method does not match.");
  check(same(h2[0], lim.distance), "SGS Distance does not match.");
  check(same(h2[1], s.zh_sample_ratio), "SGS ZH Sample Ratio does not match.");
  check(same(h2[2], lim.frequency), "SGS Max Frequency Ratio does not match.");
  check(same(h2[3], s.grid_max_null_frac), "SGS Grid Max Null Fraction does not match.");
  check(same(h2[4], s.partial_null_frac1), "SGS Partial Grid Update Null Fraction 1 does not match.");
  check(same(h2[5], s.partial_null_frac2), "SGS Partial Grid Update Null Fraction 2 does not match.");
  const std::uint64_t before = gc::xf_cache_state().zpts_before;
  // Null samples were filled from earlier Zpts, so a changed number of them invalidates the block
  // even under equal settings. Comparing unsigned halves lets a low word stored as a negative
  // integer still match.
  check(static_cast<std::uint32_t>(h1[3]) == static_cast<std::uint32_t>(before) &&
            static_cast<std::uint32_t>(h1[4]) == static_cast<std::uint32_t>(before >> 32),
        "SGS Zpts before this input do not match.");
  if (!ok) {
    refuse();
    return false;
  }
  core::console_line("Allocating temporary memory for reading SGS xf file...");
  core::console_line("   Allocated.");
  // The block does not record its element count, so `count` must equal the one used for writing or
  // the groups are read from the wrong places.
  each_group(sgs_state(), [&](auto& field) { read_group(xf, field, count); });
  core::console_line("Deallocating temporary memory for processing SGS xf file...");
  core::console_line("   Deallocated.");
  return true;
}

}  // namespace kivran::subgrid_sampling
