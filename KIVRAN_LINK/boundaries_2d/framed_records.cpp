/*
 * Walks a file record by record, each framed by its byte length before and after the data. The
 * reads take the leading length through read_head, check it against what the caller expects, read
 * the data and leave the closing length to finish. After a length that does not fit, the file
 * stands just behind that leading length, not at the next record.
 */
#include "boundaries_2d/framed_records.h"

#include <algorithm>
#include <cstdio>

namespace kivran::boundaries_2d {

RecordStatus FramedReader::read_head(std::int32_t& head) {
  if (file_ == nullptr || !file_->read_value(head)) return RecordStatus::end_of_file;
  // Kept even when negative, so a message can show the length that was refused.
  found_ = head;
  return head < 0 ? RecordStatus::bad_frame : RecordStatus::ok;
}

RecordStatus FramedReader::finish(std::int32_t head) {
  std::int32_t tail = 0;
  if (!file_->read_value(tail)) return RecordStatus::end_of_file;
  if (tail != head) return RecordStatus::bad_frame;
  // Counted only once both lengths agree, so a damaged record is left out.
  ++records_;
  return RecordStatus::ok;
}

RecordStatus FramedReader::read_exact(std::int64_t length, void* data) {
  std::int32_t head = 0;
  if (const RecordStatus st = read_head(head); st != RecordStatus::ok) return st;
  if (head != length) return RecordStatus::wrong_length;
  if (!file_->read_bytes(data, static_cast<std::size_t>(length))) return RecordStatus::end_of_file;
  return finish(head);
}

RecordStatus FramedReader::read_prefix(std::int64_t min_length, void* data) {
  std::int32_t head = 0;
  if (const RecordStatus st = read_head(head); st != RecordStatus::ok) return st;
  if (head < min_length) return RecordStatus::wrong_length;
  if (!file_->read_bytes(data, static_cast<std::size_t>(min_length))) return RecordStatus::end_of_file;
  // Passes over the rest in pieces of at most 4096 bytes: 10000 bytes go as 4096, 4096 and 1808.
  for (std::int64_t rest = head - min_length; rest > 0;) {
    char scratch[4096];
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(rest, sizeof scratch));
    if (!file_->read_bytes(scratch, n)) return RecordStatus::end_of_file;
    rest -= static_cast<std::int64_t>(n);
  }
  return finish(head);
}

RecordStatus FramedReader::read_any_doubles(std::vector<double>& out) {
  std::int32_t head = 0;
  if (const RecordStatus st = read_head(head); st != RecordStatus::ok) return st;
  if (head % 8 != 0) return RecordStatus::wrong_length;
  out.resize(static_cast<std::size_t>(head / 8));
  if (!out.empty() && !file_->read_bytes(out.data(), static_cast<std::size_t>(head))) return RecordStatus::end_of_file;
  return finish(head);
}

RecordStatus FramedReader::skip() {
  char none = 0;
  return read_prefix(0, &none);
}

}  // namespace kivran::boundaries_2d
