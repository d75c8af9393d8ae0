/*
 * Keeps sampled points in a binary file so that a later run can load them instead of sampling the
 * source again. open_xf_zpt_cache either loads a cache marked valid or sizes an empty point list
 * and opens a part file; after the caller has filled the list, write_xf_zpt_cache stores it and
 * publishes the file. Both work on the one XfCacheState, which owns the open stream, the part file
 * name and the points. A cache is loaded only if version, kind, precision, location and each point
 * suit the current domain.
 */
#include "geometry_control/xf_cache.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <climits>
#include <new>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/shared_files.h"
#include "core/text.h"
#include "geometry_control/kgc_state.h"
#include "kivran/module_reset.h"

namespace kivran::geometry_control {

namespace {

static_assert(sizeof(real) == 4 || sizeof(real) == 8);

// Clears the caller's pointer as well, so closing twice does no harm.
void close_unit(std::FILE*& f) {
  if (f != nullptr) std::fclose(f);
  f = nullptr;
}

// Closes the cache being written: published in place of the cache when `complete` and
// every byte reached the file, otherwise removed.
void close_written(XfCacheState& s, bool complete) {
  if (s.xf_unit != nullptr) {
    complete = complete && std::fflush(s.xf_unit) == 0 && std::ferror(s.xf_unit) == 0;
    // fclose stands before the && so that the stream is closed even when an earlier check failed.
    // It can also report a write error of its own, which must stop publication.
    complete = std::fclose(s.xf_unit) == 0 && complete;
    s.xf_unit = nullptr;
  } else {
    complete = false;
  }
  if (!s.xf_part_host.empty()) {
    if (!complete || !core::publish_part_file(s.xf_part_host)) core::discard_part_file(s.xf_part_host);
  }
  s.xf_part_host.clear();
}

bool read_ints(std::FILE* f, std::int32_t* v, std::size_t n) {
  return std::fread(v, sizeof(std::int32_t), n, f) == n;
}

// One record from its bytes; the padding of the double-precision build is ignored.
XfPoint decode(const unsigned char* b) {
  // n, m and kind take the first 12 bytes and the value the last sizeof(real) bytes of the record.
  // Copying by memcpy needs no alignment of the buffer.
  XfPoint p;
  std::memcpy(&p.n, b, 4);
  std::memcpy(&p.m, b + 4, 4);
  std::memcpy(&p.kind, b + 8, 4);
  std::memcpy(&p.value, b + kXfRecordBytes - sizeof(real), sizeof(real));
  return p;
}

void encode(const XfPoint& p, unsigned char* b) {
  // Zeroing first gives any padding a fixed content, so equal points give equal bytes.
  std::memset(b, 0, kXfRecordBytes);
  std::memcpy(b, &p.n, 4);
  std::memcpy(b + 4, &p.m, 4);
  std::memcpy(b + 8, &p.kind, 4);
  std::memcpy(b + kXfRecordBytes - sizeof(real), &p.value, sizeof(real));
}

// Leaves the read position where it was; -1 means that the file could not be measured.
long remaining_bytes(std::FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (std::fseek(f, here, SEEK_SET) != 0) return -1;
  return end - here;
}

void warn(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {}) {
  core::post_message(1, line1, line2, line3);
}

// A cache that cannot serve this grid, with the reason said: set aside and closed, the
// source sampled afresh. Its message is the whole report, so no "Unknown error" follows it;
// that one is for a cache that could not be read at all.
bool set_aside(XfCacheState& s, std::string_view message) {
  warn(message);
  // With the flag cleared, the next open_xf_zpt_cache starts a new cache instead of reading this
  // one again.
  s.xf_valid = false;
  s.xf_read_failed = false;
  close_unit(s.xf_unit);
  return false;
}

// The plain points of a cache: false (the file closed) when cut short, foreign or beyond
// the grid.
bool read_xf_points(XfCacheState& s, const Domain2D& dom, int count) {
  // A count that the file cannot hold is a cut-short or foreign file: a read error, not an
  // allocation of whatever the header claims.
  const long left = remaining_bytes(s.xf_unit);
  // Dividing the bytes left avoids the overflow that count times record size could give. A header
  // claiming 1073741824 points over 4 stored records is refused as 4 < 1073741824. Extra bytes are
  // accepted, because a sub-grid section may follow the points.
  if (left < 0 || static_cast<unsigned long>(left) / kXfRecordBytes < static_cast<unsigned long>(count)) {
    close_unit(s.xf_unit);
    return false;
  }
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(count) * kXfRecordBytes);
    s.xf_points.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    s.xf_points = {};
    return set_aside(s, "WARNING 2146 - Could not allocate memory (RAM) for temporary XF array.  XF file not read.");
  }
  if (std::fread(bytes.data(), 1, bytes.size(), s.xf_unit) != bytes.size()) {
    s.xf_points.clear();
    close_unit(s.xf_unit);
    return false;
  }
  for (std::size_t k = 0; k < s.xf_points.size(); ++k) {
    s.xf_points[k] = decode(bytes.data() + k * kXfRecordBytes);
    int i = 0, j = 0;
    // One bad point refuses the whole cache, and the list is emptied so that no part of it can be
    // used.
    if (!xf_point_element(s.xf_points[k], dom, i, j)) {
      s.xf_points.clear();
      return set_aside(s, "WARNING 2150 - XF file holds points outside the grid or of an unknown kind.  XF file not read.");
    }
  }
  return true;
}

bool read_mode(XfCacheState& s, std::int32_t kind, int log_unit) {
  const Domain2D& dom = domain_2d();
  // Set in advance, so a file that is missing or cut short leaves it true. Refusals that print
  // their own reason clear it again.
  s.xf_read_failed = true;
  core::write_console_and_log(log_unit, "Reading XF file...");
  const auto host = core::find_input_path(s.xf_file_name);
  s.xf_unit = host ? std::fopen(host->c_str(), "rb") : nullptr;
  if (s.xf_unit == nullptr) return false;
  std::array<std::int32_t, 4> head{};
  if (!read_ints(s.xf_unit, head.data(), head.size())) {
    close_unit(s.xf_unit);
    return false;
  }
  // The order follows the file: version, kind, precision and count, four bytes each.
  const auto [version, file_kind, precision, count] = head;
  if (version != kXfVersion || file_kind != kind)
    return set_aside(s, "WARNING 2236 - XF file is an old version or wrong format.  XF file not read.");
  if (precision != kXfRealBytes) {
    if (sizeof(real) == 8)
      warn("WARNING 2237 - XF file precision conflict.  Trying to read GIS layer...", "KIVRAN exe Precision = DOUBLE",
           "XF File Precision = SINGLE");
    else
      warn("WARNING 2237 - XF file precision conflict.  Trying to read GIS layer...", "KIVRAN exe Precision = SINGLE",
           "XF File Precision = DOUBLE");
    s.xf_read_failed = false;
    s.xf_valid = false;
    close_unit(s.xf_unit);
    return false;
  }
  // Kind 1 caches carry no location, so their records start right after the header. For the
  // others, s.xf_location was computed by open_xf_zpt_cache just before this call.
  if (kind >= 2) {
    XfLocation in{};
    if (!read_ints(s.xf_unit, in.data(), in.size())) {
      close_unit(s.xf_unit);
      return false;
    }
    // A cache of another grid or mesh (another model of the folder sampled the same raster).
    if (in != s.xf_location)
      return set_aside(s, "WARNING 2330 - XF file has incorrect location and/or dimensions.  XF file not read.");
  }
  s.xf_points.clear();
  // Without plain points the file may still hold a sub-grid section (Method C keeps its
  // samples there alone).
  if (count > 0 && !read_xf_points(s, dom, count)) return false;
  const KgcRunSettings& rs = kgc_run_settings();
  const bool grid = core::str_contains_nocase(s.command, "READ GRID");
  const bool tin = core::str_contains_nocase(s.command, "READ TIN ZPT");
  // A grid command needs sampled Zpts or sub-grid materials as well; a TIN command needs only
  // sub-grid sampling to be active. The reader continues in the same stream, which now stands just
  // behind the plain points.
  if (rs.sgs_active && ((grid && (s.samples_zpts || rs.sgs_materials_on)) || (!grid && tin))) {
    KgcServices& sv = kgc_services();
    s.xf_valid = core::need(sv.sgs_read_xf, "Sub-grid sampling of cached points is")(
        log_unit, s.xf_unit, s.domain, count, grid ? s.source_file : std::string());
    if (!s.xf_valid) {
      s.xf_read_failed = false;
      close_unit(s.xf_unit);
      s.xf_points = {};
      if (sv.sgs_free_temp_arrays != nullptr) sv.sgs_free_temp_arrays();
      return false;
    }
  }
  // A negative count in the header reads no points and ends up as an empty list.
  s.xf_point_count = std::max(count, 0);
  close_unit(s.xf_unit);
  return true;
}

bool write_mode(XfCacheState& s, std::int32_t kind, int log_unit) {
  const Domain2D& dom = domain_2d();
  // Room for four elements per cell and layer, computed in 64 bits: a 9 by 8 domain with one layer
  // gives 4 x 9 x 8 = 288 points. With 8-byte reals the message then reports 288 x 24 / 1000 = 6
  // kB.
  const std::int64_t capacity =
      4LL * dom.nx * static_cast<std::int64_t>(dom.ny) * static_cast<std::int64_t>(std::max(s.cache_layers, 1));
  // During writing this is the room available, not the number sampled; write_xf_zpt_cache is told
  // the filled number separately.
  s.xf_point_count = static_cast<int>(std::min<std::int64_t>(capacity, INT32_MAX));
  s.xf_cache_kind = kind;
  const std::int64_t kb = capacity * (kXfRealBytes + 16) / 1000;
  core::console_line("Allocating temporary memory for XF zpt array, memory required " +
                     std::string(core::trim(core::int8_to_text(kb))) + "kB.");
  try {
    s.xf_points.assign(static_cast<std::size_t>(s.xf_point_count), XfPoint{});
  } catch (const std::bad_alloc&) {
    warn("WARNING 2146 - Could not allocate memory (RAM) for temporary zpt XF array - no XF file will be written.");
    s.xf_on = false;
    return false;
  }
  (void)log_unit;
  std::string host = core::output_host_path(s.xf_file_name);
  std::error_code ec;
  // The error code form does not throw for a folder that cannot be made; the failure shows when
  // fopen fails below.
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  s.xf_part_host = core::part_file_name(host);
  s.xf_unit = std::fopen(s.xf_part_host.c_str(), "wb");
  if (s.xf_unit != nullptr) core::begin_part_file(s.xf_part_host);
  if (s.xf_unit == nullptr) {
    s.xf_part_host.clear();
    // No cache can be written here; the command samples without one.
    s.xf_on = false;
    // Still a success for the caller: the point list is allocated and can be filled, and
    // write_xf_zpt_cache returns at once when there is no stream.
    return true;
  }
  return true;
}

}  // namespace

// The stream must be closed before the fresh state is assigned, since the assignment overwrites
// the only pointer to it.
void XfCacheState::reset() {
  // A cache left unfinished is not published.
  close_written(*this, false);
  *this = XfCacheState{};
}

XfCacheState& xf_cache_state() {
  static XfCacheState s;
  return s;
}

// Registered during static initialisation; the constant exists only to run that call.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { xf_cache_state().reset(); });

// Adds or subtracts a half and lets the cast cut toward zero: 2.5 becomes 3, -2.5 becomes -3 and
// 0.4 becomes 0. The result must fit in 32 bits.
std::int32_t round_half_away(double v) {
  return static_cast<std::int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Rounded integers let read_mode compare locations exactly while small shifts are ignored: an
// origin of 0.4 matches 0, but 0.5 becomes 1 and does not.
XfLocation xf_location_of(const Domain2D& dom) {
  XfLocation loc{};
  loc[0] = dom.n_rows;
  loc[1] = dom.n_cols;
  loc[2] = round_half_away(dom.x0);
  loc[3] = round_half_away(dom.y0);
  // Multiplied in the build's own real type, so the last digits can differ between precisions.
  // read_mode checks the precision before it compares locations.
  const real angle_millionths = static_cast<real>(dom.angle) * real(1000000);
  loc[4] = round_half_away(static_cast<double>(angle_millionths));
  return loc;
}

// n runs along i and m along j. With no offset and a padding of 2, n 1 and m 3 give cell (3, 5).
// Padding cells count as inside, and i and j are left unchanged on refusal.
bool xf_point_element(const XfPoint& p, const Domain2D& dom, int& i, int& j) {
  if (p.kind < 1 || p.kind > 4) return false;
  const KgcRunState& st = kgc_run_state();
  // Widened first, because n and m may come straight from a file and the sum could overflow 32
  // bits.
  const std::int64_t ii = static_cast<std::int64_t>(p.n) - st.rowcol_offset_n + kDomainPadding;
  const std::int64_t jj = static_cast<std::int64_t>(p.m) - st.rowcol_offset_m + kDomainPadding;
  if (ii < 1 || ii > dom.nx || jj < 1 || jj > dom.ny) return false;
  i = static_cast<int>(ii);
  j = static_cast<int>(jj);
  return true;
}

std::uint64_t zpts_digest(const KgcGrids& g) {
  // FNV-1a over the values' bytes: a change anywhere changes the digest.
  std::uint64_t h = 14695981039346656037ULL;
  // The order of the grids is part of the result, and empty grids add nothing. Raw bytes are
  // hashed, so 0.0 and -0.0 give different digests.
  for (const RealGrid* grid : {&g.zc, &g.zu, &g.zv, &g.zh}) {
    if (grid->empty()) continue;
    const std::size_t n = static_cast<std::size_t>(grid->nx) * static_cast<std::size_t>(grid->ny);
    const auto* bytes = reinterpret_cast<const unsigned char*>(grid->data);
    for (std::size_t k = 0; k < n * sizeof(real); ++k) {
      h ^= bytes[k];
      h *= 1099511628211ULL;
    }
  }
  return h;
}

bool open_xf_zpt_cache(std::int32_t kind, int log_unit) {
  XfCacheState& s = xf_cache_state();
  // Discards a cache that was begun but never finished, before its stream and part name are
  // replaced.
  close_written(s, false);
  if (kind >= 2) s.xf_location = xf_location_of(domain_2d());
  if (s.xf_valid) return read_mode(s, kind, log_unit);
  return write_mode(s, kind, log_unit);
}

void write_xf_zpt_cache(int log_unit, int filled, bool with_sgs_section) {
  XfCacheState& s = xf_cache_state();
  if (s.xf_unit == nullptr) return;
  // Keeps the header count and the loop below within the list, whatever the caller passes.
  filled = std::clamp(filled, 0, static_cast<int>(s.xf_points.size()));
  const std::array<std::int32_t, 4> head{kXfVersion, s.xf_cache_kind, kXfRealBytes, filled};
  // Write results are not tested one by one; the stream remembers an error and close_written
  // checks it before publishing. With no points the header is still written, and such a file reads
  // back as a valid empty cache.
  std::fwrite(head.data(), 4, head.size(), s.xf_unit);
  if (s.xf_cache_kind >= 2) std::fwrite(s.xf_location.data(), 4, s.xf_location.size(), s.xf_unit);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(filled) * kXfRecordBytes);
  for (std::size_t k = 0; k < static_cast<std::size_t>(filled); ++k)
    encode(s.xf_points[k], bytes.data() + k * kXfRecordBytes);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), s.xf_unit);
  if (with_sgs_section && s.xf_cache_kind >= 2) {
    KgcServices& sv = kgc_services();
    if (sv.sgs_write_xf == nullptr) {
      // The part file is removed before the missing service is reported, so no unfinished cache
      // stays behind.
      close_written(s, false);
      core::not_available("Sub-grid sampling of cached points is");
    }
    sv.sgs_write_xf(log_unit, s.xf_unit, s.domain, filled);
  }
  close_written(s, true);
}

}  // namespace kivran::geometry_control
