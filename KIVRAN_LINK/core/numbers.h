#pragma once
// Number texts and text-to-number readers.
//
// Every number in a log line, message, file name or attribute goes through this one
// family so that all outputs look alike: numbers become 20-character texts, left-justified
// and blank-padded (callers trim them), reals with decimals chosen by magnitude.
// Texts become numbers through one free-form reader that reports success instead of
// stopping the run. Nothing here depends on the C locale (std::to_chars / std::from_chars).
//
// Also here: the 1-based accessors used wherever the engine counts from 1.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::core {

inline constexpr std::size_t kNumberTextWidth = 20;

// ---- grid indices from reals ----------------------------------------------------------

// A grid or cell index from a real (a coordinate over a cell size), truncated toward zero
// or floored. A point far outside every grid (beyond 2^30 cells) or a NaN gives -2^30 or
// 2^30: the index and a few cells added to it stay representable, and every range check
// rejects it.
inline constexpr double kFarIndex = 1073741824.0;
inline int trunc_index(double v) {
  if (!(v > -kFarIndex)) return -static_cast<int>(kFarIndex);
  if (!(v < kFarIndex)) return static_cast<int>(kFarIndex);
  return static_cast<int>(v);
}
inline int floor_index(double v) {
  if (!(v > -kFarIndex)) return -static_cast<int>(kFarIndex);
  if (!(v < kFarIndex)) return static_cast<int>(kFarIndex);
  const int t = static_cast<int>(v);
  return static_cast<double>(t) > v ? t - 1 : t;
}

// ---- numbers to 20-character texts ---------------------------------------------------

std::string int_to_text(std::int32_t value);
std::string int8_to_text(std::int64_t value);
// The same number without the padding, for a count inside a message.
std::string trimmed_int(std::int64_t value);
// A value of 0 or more padded with leading zeros to at least `digits` digits (at most 20);
// negative values are not padded.
std::string int_to_text_zero_padded(std::int32_t value, int digits);
std::string int8_to_text_zero_padded(std::int64_t value, int digits);

// Decimals by magnitude (6 below 0.01 ... 0 from 1000 on), trailing zeros dropped, the
// point kept: 12.5 -> "12.5", 100 -> "100.", 0 -> "0.".
std::string real_to_text(real value);
// More decimals by magnitude (10 below 1 ... 0 from 1e9 on), trailing zeros dropped.
std::string real_to_text_precise(double value);
std::string real4_to_text_precise(float value);
// Exactly `decimals` decimals, zeros kept: (3.5, 2) -> "3.50".
std::string real_to_text_decimals(real value, int decimals);
std::string real_to_text_decimals_2(double value, int decimals);
std::string real4_to_text_decimals(float value, int decimals);
// `decimals` decimals, zero-padded on the left to `width` characters (at most 20); the sign
// is not moved: (-5.5, 2, 8) -> "000-5.50".
std::string real_to_text_zero_padded(real value, int decimals, int width);

// A number right-justified in a field of `width` characters, blank-padded, asterisks when it
// does not fit: fixed-point with `decimals` decimals (the Fw.d of log and CSV lines), and an
// integer (Iw).
std::string edit_f(double value, int width, int decimals);
std::string edit_i(std::int64_t value, int width);
// The same, a number too wide for its field written whole (echo lines and MIF coordinates,
// which must stay readable rather than keep their columns).
std::string edit_f_whole(double value, int width, int decimals);
std::string edit_i_whole(std::int64_t value, int width);
// Exponent form of `decimals` significant decimals right-justified in `width` characters (the
// Ew.d of numeric dumps): 1.5 in (20, 13) -> "  0.1500000000000E+01"; asterisks when it does not fit.
std::string edit_e(double value, int width, int decimals);

// Model time (hours) as text. Formats: "DECIMAL", "HHHH:MM:SS", "HHHH:MM"; anything else
// gives the six hour characters alone. `separator` is ':' for display, '_' for file names.
// The result is blank-padded to `width` characters (12, 20 or 40; at least 12).
std::string time_to_text(double hours, std::string_view format, char separator,
                         std::size_t width = 12);

// A time in hours as the 12-character HHHHHH:MM:SS of screen and log lines: the hours
// right-aligned in six characters ("******" when they do not fit, "    -0" for a time
// between -1 and 0), minutes and seconds always two digits. The time is moved 0.05 s away
// from zero first, so a time a hair below a whole second shows that second; seconds are
// truncated, not rounded. Computed in the build's real.
std::string hours_to_hhmmss(real hours);

// ---- texts to numbers -----------------------------------------------------------------
// The first item of the text, read free-form (items separated by blanks, commas or a
// slash). True and the value when it is a readable number; false otherwise (blank text,
// "abc", "1.5" read as an integer); `value` is then left unchanged.

bool text_to_int(std::string_view text, std::int32_t& value);
bool text_to_int8(std::string_view text, std::int64_t& value);
bool text_to_real(std::string_view text, real& value);
bool text_to_real4(std::string_view text, float& value);
bool text_to_real8(std::string_view text, double& value);

// Item `n` (1-based) of a comma-separated text as a real: true and the value; false and 0
// when there is no such item, or it is blank or not a number.
bool list_item_real(std::string_view text, int n, real& value);
bool list_item_real8(std::string_view text, int n, double& value);  // an 8-byte field

// Reads one free-form text item from the next non-blank record of the stream (a quoted
// item may hold blanks). Returns true when the read FAILED (end of data), false on success.
bool read_unit_text(std::istream& in, std::string& text);
// The same from the text file open on a unit (true when no file is open there).
bool read_unit_text(int unit, std::string& text);

// True when the text is blank, its first character is '-' or '.', or its first non-blank
// character is a digit.
bool starts_with_number(std::string_view text);
// True when the text, left-justified and trimmed, is not empty and holds only 0-9.
bool str_is_digits(std::string_view text);
// The number of numeric values in the text up to a "!" or "#" comment; minus the count so
// far when a character that cannot belong to a number is met ("1 x" -> -1).
int count_numbers_in_text(std::string_view text);
// The items of a free-form list: separated by blanks, tabs or a comma; an empty item between
// two commas is a null value (an empty string); a "/" ends the list and "!" or "#" starts a
// comment. For a list of numbers the items match count_numbers_in_text's count.
std::vector<std::string> free_form_items(std::string_view text);
// Items of a line read list-directed: separated by commas or blanks (two commas in a row
// give an empty item), texts optionally quoted with " or ' (a quoted text may hold blanks and
// commas). Nothing ends the line early.
std::vector<std::string> quoted_list_items(std::string_view line);

// ---- the one set of low-level number helpers -------------------------------------------

// Shortest text that reads back to the same value ("0.1", "1e+25"); no locale.
std::string format_shortest(double value);
// Fixed-point with exactly `decimals` decimals, no padding ("-0.50"); exact ties round
// away from zero (2.5 -> "3", 0.125 -> "0.13"); no locale.
std::string format_fixed(double value, int decimals);
// The general form of `significant` digits in `width` characters (width >= significant + 7):
// zero and magnitudes from 0.1 up to 10^significant (after rounding) in fixed point with every
// digit shown, right-justified in width - 4 and followed by four blanks ("  1234567.    ",
// "  0.000000    "); any other value as " 0.1234567E+08" (blank or minus first).
std::string format_general(double value, int width = 14, int significant = 7);
// Strict whole-text readers (surrounding blanks allowed, nothing else): for callers that
// have already split their fields. Reals also accept the forms older model files use ("1.5D3", "1.", ".5", "1.5+3").
bool parse_int(std::string_view text, std::int64_t& value);
bool parse_real(std::string_view text, double& value);

// ---- 1-based indexing ------------------------------------------------------------------

// Element `i` (counting from 1) of a container, span or array (also one that a call hands
// back: its element lives as long as the expression).
template <class C>
constexpr decltype(auto) at1(C&& c, std::size_t i) {
  if constexpr (requires { std::size(c); }) assert(i >= 1 && i <= std::size(c));
  return c[i - 1];
}

// The 0-based position of element `i` counted from 1, for tables laid out by hand
// (several 1-based indices into one flat array).
constexpr std::size_t index0(std::int64_t i) { return static_cast<std::size_t>(i - 1); }

// A 1-based view over a contiguous run of elements: v(1) is the first.
template <class T>
class OneBased {
 public:
  constexpr OneBased() = default;
  constexpr explicit OneBased(std::span<T> data) : data_(data) {}
  constexpr T& operator()(std::size_t i) const {
    assert(i >= 1 && i <= data_.size());
    return data_[i - 1];
  }
  constexpr std::size_t size() const { return data_.size(); }
  constexpr std::span<T> span() const { return data_; }

 private:
  std::span<T> data_;
};

// A 1-based two-dimensional view with the first index running fastest (the workspace
// layout): v(i, j) is element (j-1)*n1 + (i-1).
template <class T>
class OneBased2D {
 public:
  constexpr OneBased2D() = default;
  constexpr OneBased2D(std::span<T> data, std::size_t n1, std::size_t n2)
      : data_(data), n1_(n1), n2_(n2) {
    assert(data.size() >= n1 * n2);
  }
  constexpr T& operator()(std::size_t i, std::size_t j) const {
    assert(i >= 1 && i <= n1_ && j >= 1 && j <= n2_);
    return data_[(j - 1) * n1_ + (i - 1)];
  }
  constexpr std::size_t extent1() const { return n1_; }
  constexpr std::size_t extent2() const { return n2_; }

 private:
  std::span<T> data_;
  std::size_t n1_ = 0;
  std::size_t n2_ = 0;
};

}  // namespace kivran::core
