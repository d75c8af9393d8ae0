#pragma once
// The XF Zpt cache: the points sampled from a row/column list, a TIN or a raster onto the
// working grid, kept in a binary file beside the source so that a later run reads them
// instead of sampling again. Also the temporary point list that both directions share.
//
// File layout (little-endian, no record markers): version, kind, precision (bytes of the
// writing build's real), count as 4-byte integers; for kinds 2 and 4 the ten location
// integers of the grid; then count records of n, m, kind (4-byte integers), 4 bytes of
// padding in the double-precision build, and the value as the build's real; then, when
// sub-grid sampling wrote one, its own section.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "geometry_control/domain_2d.h"
#include "kivran/real.h"

namespace kivran::geometry_control {

inline constexpr std::int32_t kXfVersion = 1;
inline constexpr std::int32_t kXfKindRowCol = 1;
inline constexpr std::int32_t kXfKindTinOrGridA = 2;
inline constexpr std::int32_t kXfKindGridB = 4;
inline constexpr std::int32_t kXfRealBytes = static_cast<std::int32_t>(sizeof(real));
inline constexpr std::size_t kXfRecordBytes = sizeof(real) == 8 ? 24 : 16;
inline constexpr std::size_t kXfHeaderBytes = 16;
inline constexpr std::size_t kXfLocationBytes = 40;

// One temporary point: cell indices in the model's numbering, element kind 1 ZC, 2 ZU,
// 3 ZV, 4 ZH, and the value as read (an elevation is not negated).
struct XfPoint {
  std::int32_t n = 0;
  std::int32_t m = 0;
  std::int32_t kind = 0;
  real value = 0;
};

using XfLocation = std::array<std::int32_t, 10>;

// The cache and point list of the command being processed.
struct XfCacheState {
  bool xf_on = false;
  bool xf_valid = false;        // the cache is current and is read instead of the source
  bool xf_read_failed = false;  // a read started and failed without a message of its own
  std::int32_t xf_cache_kind = 0;
  std::string xf_file_name;
  XfLocation xf_location{};
  std::vector<XfPoint> xf_points;
  int xf_point_count = 0;  // capacity while sampling, length after a read
  int cache_layers = 1;    // TIN models of a multi-model source, else 1
  std::FILE* xf_unit = nullptr;
  // While a new cache is written: this run's own file beside it, renamed onto the cache when
  // complete (other runs never read it half-written).
  std::string xf_part_host;
  // The command the cache serves (for the sub-grid section).
  std::string command;
  std::string source_file;
  bool samples_zpts = true;
  int domain = 1;
  // The Zpts as they stood before the input was sampled (a digest of zpts_digest): the
  // sub-grid sampling fills a null sample from them, so its section of the cache holds only
  // while they are the same.
  std::uint64_t zpts_before = 0;
  void reset();  // closes the cache when one is open
};
XfCacheState& xf_cache_state();

struct KgcGrids;
// A digest of the four Zpt grids (every padded element, in storage order): equal for the
// same values, and in practice different when any value differs.
std::uint64_t zpts_digest(const KgcGrids& g);

// Half away from zero.
std::int32_t round_half_away(double v);

// The location block of the working grid: cell counts, the origin rounded, the angle in
// millionths of a radian (formed in the build's real), then five zeros.
XfLocation xf_location_of(const Domain2D& dom);

// Reads the cache (xf_valid set) or prepares the list and the new cache file for sampling;
// false when the cache cannot be used or the list cannot be had. Every refusal closes the
// file; a record outside the grid or of an unknown kind refuses the whole cache.
bool open_xf_zpt_cache(std::int32_t kind, int log_unit);

// Writes the sampled points (the first `filled` of the list) after the header and the
// location block to the file open_xf_zpt_cache created, adds the sub-grid section when
// `with_sgs_section`, and closes it.
void write_xf_zpt_cache(int log_unit, int filled, bool with_sgs_section);

// The padded element of a point; false when it lies outside the working grid.
bool xf_point_element(const XfPoint& p, const Domain2D& dom, int& i, int& j);

}  // namespace kivran::geometry_control
