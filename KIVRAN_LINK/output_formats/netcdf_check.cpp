#include "output_formats/netcdf_check.h"

#include <netcdf.h>

#include <cstdint>
#include <fstream>
#include <new>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/text.h"

namespace kivran::output_formats {
namespace {

constexpr std::size_t kErrorTextLength = 80;
std::string g_last_error;

// The header of a classic netCDF file (formats 1, 2 and 5, big-endian) walked field by field
// without keeping anything: every count and length must fit in the bytes that follow it.
class ClassicHeader {
 public:
  explicit ClassicHeader(const std::string& path) : in_(path, std::ios::binary) {
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    in_.seekg(0);
  }
  // False only for a classic header that claims more than the file holds; files of other
  // formats (netCDF-4 is HDF5) are left to the library.
  bool fits() {
    char magic[4] = {};
    if (!in_.read(magic, 4) || magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F') return true;
    if (magic[3] != 1 && magic[3] != 2 && magic[3] != 5) return true;
    pos_ = 4;
    wide_counts_ = magic[3] == 5;
    wide_offsets_ = magic[3] != 1;
    std::uint64_t records = 0;
    if (!count(records)) return false;
    return list(kDimensionTag, kMinDimension, [this] { return name() && count_only(); }) &&
           attributes() && list(kVariableTag, kMinVariable, [this] { return variable(); });
  }

 private:
  static constexpr std::uint32_t kDimensionTag = 10, kVariableTag = 11, kAttributeTag = 12;
  static constexpr std::uint64_t kMinDimension = 8, kMinAttribute = 12, kMinVariable = 28;

  std::uint64_t left() const { return size_ - pos_; }
  bool word(std::uint64_t& v, int bytes) {
    if (left() < static_cast<std::uint64_t>(bytes)) return false;
    unsigned char b[8] = {};
    if (!in_.read(reinterpret_cast<char*>(b), bytes)) return false;
    v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | b[k];
    pos_ += static_cast<std::uint64_t>(bytes);
    return true;
  }
  bool count(std::uint64_t& v) { return word(v, wide_counts_ ? 8 : 4); }
  bool count_only() {
    std::uint64_t v = 0;
    return count(v);
  }
  bool skip(std::uint64_t n) {
    if (n > left()) return false;
    pos_ += n;
    in_.seekg(static_cast<std::streamoff>(pos_));
    return static_cast<bool>(in_);
  }
  // Bytes of `n` values of type `type`, padded to four; false for a type the format has not.
  static bool value_bytes(std::uint64_t type, std::uint64_t n, std::uint64_t limit, std::uint64_t& bytes) {
    static constexpr std::uint64_t kSize[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    if (type < 1 || type > 11) return false;
    if (n > limit / kSize[type]) return false;
    bytes = (n * kSize[type] + 3) / 4 * 4;
    return true;
  }
  bool name() {
    std::uint64_t n = 0;
    return count(n) && n <= left() && skip((n + 3) / 4 * 4);
  }
  // A tagged list: absent (two zero words) or its tag and a count of entries that each take
  // at least `min_entry` bytes.
  template <class Entry>
  bool list(std::uint32_t tag, std::uint64_t min_entry, Entry entry) {
    std::uint64_t t = 0, n = 0;
    if (!word(t, 4) || !count(n)) return false;
    if (t == 0) return n == 0;
    if (t != tag || n > left() / min_entry) return false;
    for (std::uint64_t k = 0; k < n; ++k)
      if (!entry()) return false;
    return true;
  }
  bool attributes() {
    return list(kAttributeTag, kMinAttribute, [this] {
      std::uint64_t type = 0, n = 0, bytes = 0;
      return name() && word(type, 4) && count(n) && value_bytes(type, n, left(), bytes) && skip(bytes);
    });
  }
  bool variable() {
    std::uint64_t dims = 0, type = 0, unused = 0;
    const int id_bytes = wide_counts_ ? 8 : 4;
    if (!name() || !count(dims) || dims > left() / static_cast<std::uint64_t>(id_bytes) ||
        !skip(dims * static_cast<std::uint64_t>(id_bytes)))
      return false;
    return attributes() && word(type, 4) && type >= 1 && type <= 11 && count(unused) &&
           word(unused, wide_offsets_ ? 8 : 4);
  }

  std::ifstream in_;
  std::uint64_t size_ = 0, pos_ = 0;
  bool wide_counts_ = false, wide_offsets_ = false;
};

}  // namespace

const std::string& last_netcdf_error() { return g_last_error; }

void netcdf_check(int status, std::string_view call) {
  if (status == NC_NOERR) return;
  g_last_error = nc_strerror(status);
  if (g_last_error.size() > kErrorTextLength) g_last_error.resize(kErrorTextLength);
  core::post_message(0,
                     "ERROR 2720 - With NETCDF call " + std::string(core::trim_right(call)),
                     "    Netcdf error message: " + std::string(core::trim_right(g_last_error)));
  core::gis_exits();
}

int open_netcdf_input(const std::string& path, int& ncid) {
  if (!ClassicHeader(path).fits()) return NC_ETRUNC;
  return nc_open(path.c_str(), NC_NOWRITE, &ncid);
}

void netcdf_sync(int ncid) { netcdf_check(nc_sync(ncid), "nf90_sync"); }

void netcdf_version_check() {
  core::console_line("Checking netcdf version: ");
  std::string version = nc_inq_libvers();
  if (version.size() > kErrorTextLength) version.resize(kErrorTextLength);
  core::console_line(core::trim_right(version));
}

void alloc_nc_times(int log_unit, int count, std::vector<double>& times, int& status) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Allocating memory for storing NetCDF times...");
  status = 0;
  try {
    times.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  } catch (const std::bad_alloc&) {
    status = 1;
  }
  core::write_console_and_log(log_unit, "   Done.");
}

}  // namespace kivran::output_formats
