#pragma once
// What every export of the engine library shares: text arguments in and out as fixed-width,
// blank-padded character arrays, and no exception across the library boundary (a fatal path
// that a test terminator turned into an exception still ends the process).

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "core/terminator.h"

namespace kivran::core {

// A text argument without its trailing blanks.
inline std::string export_text_in(const char* p, std::size_t n) {
  if (p == nullptr || n == 0) return {};
  std::string s(p, n);
  const auto e = s.find_last_not_of(' ');
  s.erase(e == std::string::npos ? 0 : e + 1);
  return s;
}

// Writes a text into a fixed-width argument, cut or blank-padded to its length.
inline void export_text_out(const std::string& s, char* p, std::size_t n) {
  if (p == nullptr || n == 0) return;
  const std::size_t k = std::min(s.size(), n);
  std::copy_n(s.data(), k, p);
  std::fill(p + k, p + n, ' ');
}

template <class F>
void export_guarded(F&& f) {
  try {
    f();
  } catch (const ProcessExit& e) {
    std::exit(e.status);
  } catch (...) {
    std::exit(1);
  }
}

}  // namespace kivran::core
