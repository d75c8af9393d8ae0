#pragma once
// The byte streams of the binary map output files (.dat, T3, flood viewer and binary grid
// files): little-endian values built in memory, then appended to a unit's file at once. A
// write that fails, or a file that is not open on its unit, ends the run with a numbered
// message naming the file, so no output time is lost without a word.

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

// Appends the record to the unit's file and makes sure it reached the file.
void write_map_record(int unit, const ByteRecord& r);
void write_map_bytes(int unit, const void* data, std::size_t n);
// The path of the file on a unit, for messages ("unit N" when none is open).
std::string map_file_name(int unit);
// "ERROR 2455 - Could not write map output file." naming the file; the run stops.
[[noreturn]] void map_file_not_written(int unit);

}  // namespace kivran::map_output
