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
#include "core/export_guard.h"
#include "kivran/export.h"
#include "kivran/real.h"

using kivran::logical4;
using kivran::real;

using kivran::core::export_guarded;
using kivran::core::export_text_in;

extern "C" {

// export_guarded turns an exception from the exit path into a process end with its status. The
// exit after it is a backstop, so control does not go back to the caller.
KIVRAN_EXPORT void RADEZ_EXITS() {
  export_guarded([] { kivran::core::radez_exits(); });
  std::exit(1);
}

KIVRAN_EXPORT std::int32_t LENSL(char* text, std::int32_t length) {
  return kivran::core::lensl(text, length);
}

// ids and keys are packed arrays of fixed-width entries without terminators: with ids_len 8, the
// third id starts at byte 16. order needs room for *n numbers, and so does keys for *n entries of
// keys_len characters. x and y are passed on only when located is true.
KIVRAN_EXPORT void AORDER(std::int32_t* log_unit, const char* ids, char* keys, std::int32_t* order,
                          std::int32_t* n, logical4* return_order, const char* label,
                          std::int32_t* digits, logical4* located, double* x, double* y,
                          std::size_t ids_len, std::size_t keys_len, std::size_t label_len) {
  export_guarded([&] {
    // A count of zero or less becomes 0; cast directly, a negative one would turn into a huge
    // size.
    const auto count = static_cast<std::size_t>(*n > 0 ? *n : 0);
    std::vector<std::string> id_list(count);
    for (std::size_t i = 0; i < count; ++i) id_list[i] = std::string(ids + i * ids_len, ids_len);
    std::vector<std::string> key_list;
    const bool has_xy = kivran::is_true(*located);
    kivran::core::aorder(*log_unit, id_list, key_list, {order, count}, kivran::is_true(*return_order),
                         export_text_in(label, label_len), *digits, has_xy,
                         has_xy ? std::span<const double>(x, count) : std::span<const double>(),
                         has_xy ? std::span<const double>(y, count) : std::span<const double>());
    for (std::size_t i = 0; i < count; ++i) {
      std::string k = key_list[i];
      // Cuts or blank-pads the key to its full width, so the copy overwrites the whole entry: a
      // key of 6 characters in a width of 10 gets 4 blanks.
      k.resize(keys_len, ' ');
      k.copy(keys + i * keys_len, keys_len);
    }
  });
}

// Works on the caller's arrays directly, by pointer and count, so ids and order must each hold *n
// elements.
KIVRAN_EXPORT void IORDER(std::int32_t* log_unit, const std::int32_t* ids, std::int32_t* order,
                          std::int32_t* n, logical4* return_order, const char* label,
                          std::size_t label_len) {
  export_guarded([&] {
    const auto count = static_cast<std::size_t>(*n > 0 ? *n : 0);
    kivran::core::iorder(*log_unit, {ids, count}, {order, count}, kivran::is_true(*return_order),
                         export_text_in(label, label_len));
  });
}

// values is only read and the sorted numbers go to a separate array; both hold *n elements of the
// build's real type, which the caller must match.
KIVRAN_EXPORT void RORDER(std::int32_t* log_unit, const real* values, real* sorted,
                          std::int32_t* order, std::int32_t* n, logical4* return_order,
                          const char* label, std::size_t label_len) {
  export_guarded([&] {
    const auto count = static_cast<std::size_t>(*n > 0 ? *n : 0);
    kivran::core::rorder(*log_unit, {values, count}, {sorted, count}, {order, count},
                         kivran::is_true(*return_order), export_text_in(label, label_len));
  });
}

}  // extern "C"
