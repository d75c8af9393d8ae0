#pragma once
// Records of the binary map output files (T3, flood viewer and binary grid files):
// little-endian values built in memory, then appended to a unit's file in one write.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace kivran::map_output {

class ByteRecord {
 public:
  template <class T> ByteRecord& put(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    bytes_.append(b, sizeof(T));
    return *this;
  }
  template <class T> ByteRecord& put_n(T v, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) put(v);
    return *this;
  }
  template <class T> ByteRecord& put_all(std::span<const T> v) {
    bytes_.append(reinterpret_cast<const char*>(v.data()), v.size_bytes());
    return *this;
  }
  ByteRecord& text(std::string_view t) {
    bytes_.append(t);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// Appends the record to the unit's file and hands it to the file system at once, so that a
// failed write ends the run at this output time (ERROR 0094 naming the file).
void write_map_record(int unit, const ByteRecord& r);

}  // namespace kivran::map_output
