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
#include "kivran/module_reset.h"

namespace kivran::output_formats {
namespace {

constexpr std::size_t kErrorTextLength = 80;
std::string g_last_error;

// The header of a classic netCDF file (formats 1, 2 and 5, big-endian) walked field by field:
// every count and length must fit in the bytes that follow it, and every variable's data
// must lie within the file, so that nothing the header claims is larger than the file.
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
    if (!count(records_)) return false;
    if (!list(kDimensionTag, kMinDimension, [this] { return dimension(); }) || !attributes() ||
        !list(kVariableTag, kMinVariable, [this] { return variable(); }))
      return false;
    return data_within_file();
  }

 private:
  static constexpr std::uint32_t kDimensionTag = 10, kVariableTag = 11, kAttributeTag = 12;
  static constexpr std::uint64_t kMinDimension = 8, kMinAttribute = 12, kMinVariable = 28;
  static constexpr std::uint64_t kStreaming = 0xFFFFFFFFu;  // record count not yet written

  struct Variable {
    std::uint64_t begin = 0, bytes = 0;  // bytes: of the whole variable, or of one record
    bool record = false;
  };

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
  bool skip(std::uint64_t n) {
    if (n > left()) return false;
    pos_ += n;
    in_.seekg(static_cast<std::streamoff>(pos_));
    return static_cast<bool>(in_);
  }
  // Bytes of one value of a type the format has; 0 for any other.
  static std::uint64_t type_size(std::uint64_t type) {
    static constexpr std::uint64_t kSize[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    return type < 12 ? kSize[type] : 0;
  }
  static std::uint64_t padded(std::uint64_t n) { return (n + 3) / 4 * 4; }
  // Longer names than the library's limit it would copy past its callers' buffers.
  bool name() {
    std::uint64_t n = 0;
    return count(n) && n <= NC_MAX_NAME && n <= left() && skip(padded(n));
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
  bool dimension() {
    std::uint64_t length = 0;
    if (!name() || !count(length)) return false;
    dims_.push_back(length);
    return true;
  }
  bool attributes() {
    return list(kAttributeTag, kMinAttribute, [this] {
      std::uint64_t type = 0, n = 0;
      if (!name() || !word(type, 4) || !count(n)) return false;
      const std::uint64_t size = type_size(type);
      return size > 0 && n <= left() / size && skip(padded(n * size));
    });
  }
  // The variable's dimensions give its size; the first may be the record dimension (length 0).
  bool variable() {
    std::uint64_t n_dims = 0, type = 0, vsize = 0;
    if (!name() || !count(n_dims) || n_dims > left() / (wide_counts_ ? 8 : 4)) return false;
    Variable v;
    v.bytes = 1;
    for (std::uint64_t k = 0; k < n_dims; ++k) {
      std::uint64_t id = 0;
      if (!count(id) || id >= dims_.size()) return false;
      const std::uint64_t length = dims_[id];
      if (k == 0 && length == 0) {
        v.record = true;
      } else if (length > size_) {
        return false;  // more values than the file has bytes
      } else if (length == 0) {
        v.bytes = 0;
      } else if (v.bytes > size_ / length) {
        return false;
      } else {
        v.bytes *= length;
      }
    }
    if (!attributes() || !word(type, 4) || type_size(type) == 0 || !count(vsize) ||
        !word(v.begin, wide_offsets_ ? 8 : 4))
      return false;
    if (v.bytes > size_ / type_size(type)) return false;
    v.bytes *= type_size(type);
    vars_.push_back(v);
    return true;
  }
  // Fixed-size data from each variable's start; records one after another, each as long as
  // the record variables' data together (unpadded when there is only one).
  bool data_within_file() const {
    std::uint64_t record_size = 0, n_record = 0;
    for (const Variable& v : vars_)
      if (v.record) ++n_record, record_size += padded(v.bytes);
    if (n_record == 1)
      for (const Variable& v : vars_)
        if (v.record) record_size = v.bytes;
    for (const Variable& v : vars_) {
      if (v.begin > size_) return false;
      if (!v.record) {
        if (v.bytes > size_ - v.begin) return false;
      } else if (records_ != kStreaming && records_ > 0) {
        if (record_size > 0 && records_ - 1 > (size_ - v.begin) / record_size) return false;
        if ((records_ - 1) * record_size + v.bytes > size_ - v.begin) return false;
      }
    }
    return true;
  }

  std::ifstream in_;
  std::uint64_t size_ = 0, pos_ = 0, records_ = 0;
  bool wide_counts_ = false, wide_offsets_ = false;
  std::vector<std::uint64_t> dims_;
  std::vector<Variable> vars_;
};

}  // namespace

const std::string& last_netcdf_error() { return g_last_error; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_last_error.clear(); });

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
