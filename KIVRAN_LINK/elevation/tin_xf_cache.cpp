// Reading the TIN cache: the header is matched against this build and the caller's sources,
// then the size and every point number of the whole file are checked before the first
// triangle, so that a refused cache never leaves a half-applied TIN behind.

#include "elevation/tin_xf_cache.h"

#include <cstring>
#include <new>

#include "core/console.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "elevation/tin_creation.h"
#include "elevation/tin_text.h"

namespace kivran::elevation {

namespace {

// The cache's bytes, read front to back.
class Bytes {
 public:
  explicit Bytes(std::vector<char> data) : data_(std::move(data)) {}
  // at_ must not pass the end of the data: the subtraction is unsigned and would wrap to a huge
  // number.
  bool left(std::size_t n) const { return data_.size() - at_ >= n; }
  std::size_t remaining() const { return data_.size() - at_; }
  // Copies the bytes in the machine's own order, whatever their alignment. On false neither the
  // value nor the position has changed.
  template <class T> bool take(T& v) {
    if (!left(sizeof v)) return false;
    std::memcpy(&v, data_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  // Makes no length check of its own; the caller asks left(n) first.
  std::string text(std::size_t n) {
    std::string s(data_.data() + at_, n);
    at_ += n;
    return s;
  }
  std::size_t position() const { return at_; }
  void seek(std::size_t p) { at_ = p; }

 private:
  std::vector<char> data_;
  std::size_t at_ = 0;
};

void warn(std::string_view line1, std::string_view detail1 = {}, std::string_view detail2 = {}) {
  core::MessageRecord& rec = core::message_record();
  rec.msg_line[0] = line1;
  rec.msg_line[1].clear();
  rec.msg_line[2].clear();
  rec.msg_detail[0] = detail1;
  rec.msg_detail[1] = detail2;
  core::gis_write_message(0, core::kNoLocation, core::kNoLocation);
}

constexpr std::string_view kUnreadable = "WARNING 2238 - Could not read TIN XF File - regenerating TIN...";

std::vector<char> slurp(int unit) {
  std::vector<char> data;
  core::UnitFile* f = core::unit_file(unit);
  if (f == nullptr) return data;
  char buffer[1 << 16];
  for (;;) {
    // A short read ends the loop, whether from the end of the file or an error. Missing bytes then
    // show up in the reader's size checks.
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, f->handle());
    data.insert(data.end(), buffer, buffer + got);
    if (got < sizeof buffer) break;
  }
  return data;
}

}  // namespace

void read_tin_xf_cache(TinApplyContext& ctx, TinSurface& tin) {
  TinReadArgs& a = *ctx.args;
  const int log = a.log_unit;
  // Cleared before anything can fail, so each early return below leaves the cache marked as not
  // valid.
  a.xf_valid = false;
  say(log, "Reading XF file...");
  int& unit = tin_xf_state().unit;
  core::open_unit(unit, "BI", a.tin_file, 0);
  std::vector<char> raw;
  try {
    raw = slurp(unit);
  } catch (const std::bad_alloc&) {
    // Too little memory for the file is not fatal: the empty buffer fails at the first header
    // value and the cache is refused as unreadable.
    raw.clear();
  }
  // Closed before the checks, so no refusal leaves the unit open.
  core::close_unit(unit);
  Bytes b(std::move(raw));

  std::int32_t version = 0, kind = 0, width = 0;
  if (!b.take(version) || !b.take(kind) || !b.take(width)) return warn(kUnreadable);
  if (version != kTinCacheVersion || kind != kTinCacheKind)
    return warn("WARNING 2236 - TIN XF file is an old version or wrong format.  XF file not being used.");
  // The width must match before any point is read, because the offsets below are computed with
  // this build's sizeof(real).
  if (width != static_cast<std::int32_t>(sizeof(real))) {
    const bool single = sizeof(real) == 4;
    return warn("WARNING 2237 - TIN XF file precision conflict.  Regenerating TIN...",
                single ? "KIVRAN exe Precision = SINGLE" : "KIVRAN exe Precision = DOUBLE",
                single ? "XF File Precision = DOUBLE" : "XF File Precision = SINGLE");
  }
  std::int32_t n_in = 0;
  if (!b.take(n_in)) return warn(kUnreadable);
  // Equal counts let the loop below take one stored name for each source. Names are compared by
  // position, so the same sources in another order are refused.
  if (n_in != static_cast<std::int32_t>(a.input_files.size()))
    return warn("WARNING 2236 - Number of input file is different from TIN XF file.  XF file not being used.");
  for (const std::string& name : a.input_files) {
    if (!b.left(kTinCacheNameBytes)) return warn(kUnreadable);
    if (!core::str_equal_nocase(b.text(kTinCacheNameBytes), name))
      return warn("WARNING 2236 - Input file name is different from TIN XF file.  XF file not being used.");
  }

  // The rest must be exactly the points and the triangles the counts announce, and every
  // corner must name a point: checked in full before anything is applied.
  std::int32_t npts = 0, ntri = 0;
  if (!b.take(npts) || npts < 0) return warn(kUnreadable);
  const std::size_t points_at = b.position();
  // Three columns of npts values: 1000 points of 8 bytes take 24000 bytes. The count is widened
  // before multiplying, so the product is not formed in 32 bits.
  const std::size_t point_bytes = 3 * static_cast<std::size_t>(npts) * sizeof(real);
  // The 4 extra bytes are the triangle count, so the take after the seek cannot fail.
  if (!b.left(point_bytes + 4)) return warn(kUnreadable);
  b.seek(points_at + point_bytes);
  b.take(ntri);
  const std::size_t triangles_at = b.position();
  // A triangle is four 32-bit integers, 16 bytes, so 5 triangles must leave exactly 80; surplus
  // bytes are refused as well as missing ones. The sign is tested first because a negative count
  // would turn into a huge size.
  if (ntri < 0 || b.remaining() != 16 * static_cast<std::size_t>(ntri)) return warn(kUnreadable);
  for (std::int32_t t = 0; t < ntri; ++t) {
    std::int32_t e[4] = {0, 0, 0, 0};
    for (std::int32_t& v : e) b.take(v);
    for (int c = 0; c < 3; ++c)
      if (!valid_point(e[c], npts)) return warn(kUnreadable);
  }

  // Second pass: the sizes are proved by now, so the results of the takes below are not tested.
  b.seek(points_at);
  try {
    tin.x.assign(static_cast<std::size_t>(npts), real(0));
    tin.y.assign(static_cast<std::size_t>(npts), real(0));
    tin.z.assign(static_cast<std::size_t>(npts), real(0));
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2412 - Could not allocate enough memory (RAM) for point data [Loc D].");
  }
  say(log, "TIN has " + count_text(npts) + " points.  Reading points...");
  // The file holds all x values, then all y, then all z, not one point after the other.
  for (std::vector<real>* column : {&tin.x, &tin.y, &tin.z})
    for (real& v : *column) b.take(v);
  b.seek(triangles_at);
  say(log, "TIN has " + count_text(ntri) + " triangles.  Reading triangles and assigning Zpts...");
  const std::string name = std::string(core::trim(core::file_stem(core::trim(a.tin_file))).substr(0, 100));
  for (std::int32_t t = 1; t <= ntri; ++t) {
    std::int32_t e[4] = {0, 0, 0, 0};
    for (std::int32_t& v : e) b.take(v);
    // Flag 1: a clockwise region's triangle, stored with its last two corners swapped.
    const bool swapped = e[3] == 1;
    // Stored values 4, 9, 7 with flag 1 give the corners 4, 7, 9; with another flag they stay 4,
    // 9, 7.
    tin.corner(0, e[0]);
    tin.corner(1, swapped ? e[2] : e[1]);
    tin.corner(2, swapped ? e[1] : e[2]);
    if (t % 10000 == 0) running_count(log, t, 8);
    if (a.tri_check_layer >= 1)
      write_triangle_check(a.tri_check_layer, tin, count_text(t) + "/L: " + name + std::string(core::trim(a.tin_out_name)),
                           ctx.dx);
    // The surface holds one current triangle, which the next turn overwrites, so it is handed on
    // here with its three corners set.
    hand_off(ctx, tin);
  }
  say(log, "Finished.");
  // Reached only after the last triangle has been handed on.
  a.xf_valid = true;
}

}  // namespace kivran::elevation
