#pragma once
// Reading the length-framed records of the legacy binary files (2D restart, legacy
// geometry): a 4-byte length, the data, the length again. Every record's length is checked
// against what the reader expects before anything is allocated, so a file written with
// another real width, a damaged frame or a file cut short is told apart from a good one.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/units.h"

namespace kivran::boundaries_2d {

enum class RecordStatus { ok, end_of_file, wrong_length, bad_frame };

class FramedReader {
 public:
  explicit FramedReader(core::UnitFile* file) : file_(file) {}

  // A record of exactly `length` bytes into `data`.
  RecordStatus read_exact(std::int64_t length, void* data);
  // A record of at least `min_length` bytes whose first `min_length` bytes go to `data`.
  RecordStatus read_prefix(std::int64_t min_length, void* data);
  // Any record, passed over.
  RecordStatus skip();
  // A record of 8-byte reals of any length; `out` takes them all.
  RecordStatus read_any_doubles(std::vector<double>& out);

  // The length found in the last frame (for messages).
  std::int64_t found_length() const { return found_; }
  int records_read() const { return records_; }

  // Reals of 8 bytes from a record into the build's reals.
  template <class T>
  RecordStatus read_doubles(std::size_t count, T* out) {
    buffer_.resize(count);
    const RecordStatus st = read_exact(static_cast<std::int64_t>(count) * 8, buffer_.data());
    if (st == RecordStatus::ok)
      for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<T>(buffer_[k]);
    return st;
  }

 private:
  RecordStatus read_head(std::int32_t& head);
  RecordStatus finish(std::int32_t head);
  core::UnitFile* file_;
  std::int64_t found_ = 0;
  int records_ = 0;
  std::vector<double> buffer_;
};

}  // namespace kivran::boundaries_2d
