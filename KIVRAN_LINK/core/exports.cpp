// The engine library's exported core routines: by-pointer arguments, text lengths at the
// end, no exception across the library boundary.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/exit_state.h"
#include "core/prompts.h"
#include "core/sort.h"
#include "core/terminator.h"
#include "kivran/export.h"
#include "kivran/real.h"

using kivran::logical4;
using kivran::real;

namespace {

std::string text_arg(const char* p, std::size_t n) {
  std::string s(p, n);
  const auto e = s.find_last_not_of(' ');
  s.erase(e == std::string::npos ? 0 : e + 1);
  return s;
}

// A fatal path that a test terminator turned into an exception still ends the process.
[[noreturn]] void end_from(const kivran::core::ProcessExit& e) { std::exit(e.status); }

template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const kivran::core::ProcessExit& e) {
    end_from(e);
  } catch (...) {
    std::exit(1);
  }
}

}  // namespace

extern "C" {

KIVRAN_EXPORT void RADEZ_EXITS() {
  guarded([] { kivran::core::radez_exits(); });
  std::exit(1);
}

KIVRAN_EXPORT std::int32_t LENSL(char* text, std::int32_t length) {
  return kivran::core::lensl(text, length);
}

KIVRAN_EXPORT void AORDER(std::int32_t* log_unit, const char* ids, char* keys, std::int32_t* order,
                          std::int32_t* n, logical4* return_order, const char* label,
                          std::int32_t* digits, logical4* located, double* x, double* y,
                          std::size_t ids_len, std::size_t keys_len, std::size_t label_len) {
  guarded([&] {
    const auto count = static_cast<std::size_t>(*n > 0 ? *n : 0);
    std::vector<std::string> id_list(count);
    for (std::size_t i = 0; i < count; ++i) id_list[i] = std::string(ids + i * ids_len, ids_len);
    std::vector<std::string> key_list;
    const bool has_xy = kivran::is_true(*located);
    kivran::core::aorder(*log_unit, id_list, key_list, {order, count}, kivran::is_true(*return_order),
                         text_arg(label, label_len), *digits, has_xy,
                         has_xy ? std::span<const double>(x, count) : std::span<const double>(),
                         has_xy ? std::span<const double>(y, count) : std::span<const double>());
    for (std::size_t i = 0; i < count; ++i) {
      std::string k = key_list[i];
      k.resize(keys_len, ' ');
      k.copy(keys + i * keys_len, keys_len);
    }
  });
}

KIVRAN_EXPORT void IORDER(std::int32_t* log_unit, const std::int32_t* ids, std::int32_t* order,
                          std::int32_t* n, logical4* return_order, const char* label,
                          std::size_t label_len) {
  guarded([&] {
    const auto count = static_cast<std::size_t>(*n > 0 ? *n : 0);
    kivran::core::iorder(*log_unit, {ids, count}, {order, count}, kivran::is_true(*return_order),
                         text_arg(label, label_len));
  });
}

KIVRAN_EXPORT void RORDER(std::int32_t* log_unit, const real* values, real* sorted,
                          std::int32_t* order, std::int32_t* n, logical4* return_order,
                          const char* label, std::size_t label_len) {
  guarded([&] {
    const auto count = static_cast<std::size_t>(*n > 0 ? *n : 0);
    kivran::core::rorder(*log_unit, {values, count}, {sorted, count}, {order, count},
                         kivran::is_true(*return_order), text_arg(label, label_len));
  });
}

}  // extern "C"
