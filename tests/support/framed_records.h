#pragma once
// The records of a binary file of length-framed records (a 4-byte length, the bytes, the
// length again), read back as a reader outside the engine would: each record's closing length
// checked against its opening one, and the file ending on a record's end.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kivran::testing {

inline std::vector<std::string> framed_records(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::int32_t n = 0, m = -1;
    std::memcpy(&n, bytes.data() + at, 4);
    if (n < 0 || at + 8 + static_cast<std::size_t>(n) > bytes.size()) break;
    std::memcpy(&m, bytes.data() + at + 4 + n, 4);
    EXPECT_EQ(m, n) << path << " record " << out.size() + 1;
    out.push_back(bytes.substr(at + 4, static_cast<std::size_t>(n)));
    at += 8 + static_cast<std::size_t>(n);
  }
  EXPECT_EQ(at, bytes.size()) << path << ": the last record does not end the file";
  return out;
}

// The values of a record as items of type T.
template <class T>
std::vector<T> record_values(const std::string& record) {
  std::vector<T> v(record.size() / sizeof(T));
  std::memcpy(v.data(), record.data(), v.size() * sizeof(T));
  return v;
}

}  // namespace kivran::testing
