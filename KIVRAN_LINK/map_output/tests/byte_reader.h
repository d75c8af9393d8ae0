#pragma once
// A value of a binary map output file read back at its byte offset.

#include <cstring>
#include <string>

namespace kivran::testing {

template <class T> T at(const std::string& b, std::size_t offset) {
  T v{};
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

}  // namespace kivran::testing
