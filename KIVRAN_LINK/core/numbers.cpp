/*
 * Turns numbers into texts and texts into numbers, mostly in fixed column widths. On the way out,
 * format_fixed does the rounding, fixed_field fits the result into a field, and the to_text
 * functions trim that and left-justify it in W characters. On the way in, an item is cut out of
 * the text, and parse_int or parse_real_as must use all of it or fail. After a failure the text_to
 * functions leave the caller's value alone, while the list_item functions set it to 0. Nothing is
 * remembered between calls, though read_unit_text moves its input forward.
 */
#include "core/numbers.h"

#include "core/text.h"
#include "core/units.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>

namespace kivran::core {
namespace {

constexpr std::size_t W = kNumberTextWidth;

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// Gives exactly W characters: shorter text is filled with blanks, longer text loses its tail.
std::string left20(std::string_view s) {
  std::string out(s.substr(0, W));
  out.resize(W, ' ');
  return out;
}

// Zeros in front of a right-justified number text up to `width` characters; the sign is
// not moved ("-5.50" -> "000-5.50" for width 8).
std::string zero_pad(std::string s, int width) {
  // The target is capped at W because the callers pass the result to left20, which would cut
  // digits off the end.
  const int w = std::min<int>(width, static_cast<int>(W));
  if (w > static_cast<int>(s.size())) s.insert(0, static_cast<std::size_t>(w) - s.size(), '0');
  return s;
}

// A fixed-point field of `width` characters: the value right-justified with `decimals`
// decimals, or asterisks when it does not fit.
std::string fixed_field(double value, int decimals, std::size_t width) {
  std::string s;
  if (std::isnan(value)) {
    s = "NaN";
  } else if (std::isinf(value)) {
    s = value < 0 ? "-Infinity" : "Infinity";
  } else {
    s = format_fixed(value, decimals);
    // format_fixed gives "3" for no decimals; the point makes it "3." and counts towards the
    // width.
    if (decimals == 0) s += '.';
  }
  // 12345.678 with 2 decimals needs 8 characters, so a width of 7 gives seven asterisks rather
  // than a shortened, wrong number.
  if (s.size() > width) return std::string(width, '*');
  return std::string(width - s.size(), ' ') + s;
}

// Zeros go back as far as the point, which stays: "12.500" gives "12.5" and "100.0" gives "100.".
// Text without a point, such as "Infinity", is returned as it is.
std::string drop_trailing_zeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

// Gives four significant digits from 0.01 up to 1000: 3.14159 gets 3 decimals and ends as "3.142".
// Smaller values stay at 6 decimals, larger ones get none.
int magnitude_decimals(double v) {
  const double a = std::fabs(v);
  if (std::isnan(a)) return 0;
  if (a < 0.01) return 6;
  if (a < 0.1) return 5;
  if (a < 1) return 4;
  if (a < 10) return 3;
  if (a < 100) return 2;
  if (a < 1000) return 1;
  return 0;
}

// Ten decimals below 1, then one fewer for each power of ten, and none from 1e9 up. 123.456 is
// below the fourth limit, 1000, so it gets 7 decimals: "123.4560000", which by_decimals shortens
// to "123.456".
int precise_decimals(double v) {
  const double a = std::fabs(v);
  if (std::isnan(a)) return 0;
  double limit = 1.0;
  for (int d = 10; d >= 1; --d, limit *= 10.0)
    if (a < limit) return d;
  return 0;
}

// The zeros must be dropped before left20 adds blanks at the end, since drop_trailing_zeros stops
// at the first character that is not a zero.
std::string by_decimals(double v, int decimals) {
  return left20(drop_trailing_zeros(std::string(trim(fixed_field(v, decimals, W)))));
}

// The first free-form item: blanks and tabs skipped; the item ends at a blank, tab, comma,
// slash or the end. Empty when there is none (blank text, a null item or a slash).
std::string_view first_item(std::string_view text) {
  // "  12,7" gives "12", "1/2" gives "1" and ",7" gives an empty item.
  std::size_t i = 0;
  while (i < text.size() && is_blank_char(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !is_blank_char(text[j]) && text[j] != ',' && text[j] != '/') ++j;
  return text.substr(i, j - i);
}

// Rewrites the text into a form from_chars reads: "1.5D3" becomes "1.5e3" and "1.5-3" becomes
// "1.5e-3". The value is assigned as the last step, so a failure leaves the caller's number
// unchanged.
template <class T>
bool parse_real_as(std::string_view text, T& value) {
  // Accept the forms older model files use: [sign] digits [. digits] [(E|D)[sign]digits | sign digits].
  std::size_t b = 0, e = text.size();
  while (b < e && is_blank_char(text[b])) ++b;
  while (e > b && is_blank_char(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);
  if (s.empty()) return false;
  std::string canon;
  std::size_t i = 0;
  // from_chars refuses a leading plus sign, so a plus is dropped and a minus is copied.
  if (s[i] == '+' || s[i] == '-') {
    if (s[i] == '-') canon += '-';
    ++i;
  }
  std::size_t n_digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) canon += s[i++], ++n_digits;
  if (i < s.size() && s[i] == '.') {
    canon += s[i++];
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) canon += s[i++], ++n_digits;
  }
  // A lone sign or point is no number; ".5" and "5." each have a digit and pass.
  if (n_digits == 0) return false;
  if (i < s.size()) {
    const char c = s[i];
    // A letter is stepped over here, but a bare sign is not, so that the code below copies it as
    // the exponent's sign.
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') ++i;
    else if (c != '+' && c != '-') return false;
    canon += 'e';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) canon += s[i++];
    std::size_t n_exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) canon += s[i++], ++n_exp;
    // "1E" lacks exponent digits and "1E5x" has text left over; both fail.
    if (n_exp == 0 || i != s.size()) return false;
  }
  T v{};
  const char* first = canon.data();
  const char* last = canon.data() + canon.size();
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  // A number beyond the range of T is an error, not infinity: "1E400" fails for a double.
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

template <class T>
bool first_item_as_int(std::string_view text, T& value) {
  std::int64_t v = 0;
  if (!parse_int(first_item(text), v)) return false;
  // The item is read as 64 bits and then checked against T, so 3000000000 is refused for a 32-bit
  // value instead of wrapping.
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
  value = static_cast<T>(v);
  return true;
}

template <class T>
bool first_item_as_real(std::string_view text, T& value) {
  return parse_real_as(first_item(text), value);
}

}  // namespace

// ---- low-level helpers -------------------------------------------------------------------

std::string format_shortest(double value) {
  // Without a precision, to_chars gives the fewest digits that read back as the same double: 0.1
  // gives "0.1".
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

// Chooses between fixed point and an exponent form by the size of the value. With width 15 and 7
// digits, 123.456 becomes "123.4560" right-justified in 11 columns, followed by four blanks.
std::string format_general(double value, int width, int significant) {
  significant = std::clamp(significant, 1, 17);
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  // Fixed-point texts leave four columns blank, the room that the other form needs for an exponent
  // such as "E+07".
  const std::size_t fixed_width = w >= 4 ? w - 4 : 0;
  if (!std::isfinite(value)) return pad_left(format_shortest(value), w);
  if (value == 0.0) return pad_left("0." + std::string(core::index0(significant), '0'), fixed_width) + "    ";
  char buf[64];
  // Rounding comes first, and the exponent of the rounded number picks the form. With 3 digits,
  // 999.7 turns into 1.00e+03 and so takes the exponent form, although it is below 1000.
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, significant - 1);
  if (ec != std::errc()) return pad_left("", w);
  const std::string_view sci(buf, static_cast<std::size_t>(ptr - buf));
  const std::size_t e_at = sci.find('e');
  std::string digits(1, sci[0]);
  if (significant > 1) digits.append(sci.substr(2, e_at - 2));
  int exponent = 0;
  const char* first = sci.data() + e_at + 1;
  // The integer from_chars does not accept a plus sign, so it is stepped over.
  if (*first == '+') ++first;
  std::from_chars(first, sci.data() + sci.size(), exponent);
  const std::string sign = value < 0 ? "-" : "";
  // From 0.1 up to 10^significant (after rounding): fixed point, the digits all shown.
  if (exponent >= -1 && exponent < significant) {
    const std::size_t before = static_cast<std::size_t>(exponent + 1);
    const std::string t = before == 0 ? "0." + digits : digits.substr(0, before) + "." + digits.substr(before);
    return pad_left(sign + t, fixed_width) + "    ";
  }
  // Otherwise 0.ddddddd with the exponent of that form; an exponent of three digits takes
  // the place of the letter.
  const int e = exponent + 1;
  std::string ex = std::to_string(std::abs(e));
  if (ex.size() < 2) ex.insert(ex.begin(), '0');
  // With 3 digits, 1500000 gives "0.150E+07", and 1e120 gives "0.100+121" without the letter.
  const std::string t = sign + "0." + digits + (ex.size() > 2 ? "" : "E") + (e < 0 ? "-" : "+") + ex;
  return pad_left(t, w);
}

std::string format_fixed(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 100);
  if (value == 0.0) value = 0.0;  // no "-0."
  // Holds the longest case: 309 digits in front of the point, the point and up to 161 decimals.
  char buf[1024];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return {};
  std::string rounded(buf, ptr);
  if (!std::isfinite(value)) return rounded;

  // Exact ties go away from zero (2.5 -> "3."), as formatted output always has; to_chars
  // would give the even neighbour. 60 more digits show whether the value is a tie: a double
  // that is not one differs from it long before that.
  const double a = std::fabs(value);
  auto [end, ec2] = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals + 61);
  if (ec2 != std::errc()) return rounded;
  const std::string_view exact(buf, static_cast<std::size_t>(end - buf));
  const std::size_t dot = exact.find('.');
  const std::size_t tie_digit = dot + 1 + static_cast<std::size_t>(decimals);
  // A tie is a 5 followed by nothing but zeros. For 0.125 with 2 decimals the digit tested is that
  // 5, so the code goes on to make "0.13"; any other value keeps the text from to_chars.
  if (exact[tie_digit] != '5' || exact.find_first_not_of('0', tie_digit + 1) != std::string_view::npos)
    return rounded;
  // Adds one to the last kept digit and carries to the left past nines and the point. For 9.5 with
  // no decimals, "9" turns into "0" and a "1" goes in front: "10". The text has no sign until the
  // return.
  std::string up(exact.substr(0, decimals > 0 ? tie_digit : dot));
  std::size_t i = up.size();
  while (i > 0) {
    --i;
    if (up[i] == '.') continue;
    if (up[i] != '9') {
      ++up[i];
      break;
    }
    up[i] = '0';
    if (i == 0) up.insert(up.begin(), '1');
  }
  return value < 0 ? "-" + up : up;
}

bool parse_int(std::string_view text, std::int64_t& value) {
  std::string_view s = text;
  while (!s.empty() && is_blank_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank_char(s.back())) s.remove_suffix(1);
  // from_chars does not take a plus sign, so one is removed here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Each character must be used: "12a" and "5.0" fail, and value keeps what it had.
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  value = v;
  return true;
}

bool parse_real(std::string_view text, double& value) { return parse_real_as(text, value); }

// ---- numbers to texts ------------------------------------------------------------------

std::string int_to_text(std::int32_t value) { return int8_to_text(value); }

// The longest possible text, -9223372036854775808, has 20 characters, so buf has room to spare and
// to_chars cannot fail.
std::string int8_to_text(std::int64_t value) {
  char buf[32];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return left20(std::string_view(buf, static_cast<std::size_t>(ptr - buf)));
}

std::string trimmed_int(std::int64_t value) { return std::string(trim(int8_to_text(value))); }

std::string int_to_text_zero_padded(std::int32_t value, int digits) {
  return int8_to_text_zero_padded(value, digits);
}

std::string int8_to_text_zero_padded(std::int64_t value, int digits) {
  std::string s(trim(int8_to_text(value)));
  // 7 with 3 digits gives "007", while -7 stays "-7": zeros would otherwise land in front of the
  // sign.
  if (value >= 0) s = zero_pad(std::move(s), digits);
  return left20(s);
}

// A negative width or number of decimals counts as 0. 3.14159 with width 7 and 2 decimals gives "
// 3.14".
std::string edit_f(double value, int width, int decimals) {
  return fixed_field(value, std::max(decimals, 0), static_cast<std::size_t>(std::max(width, 0)));
}

// 42 in width 5 gives "   42"; 1234 in width 3 gives "***".
std::string edit_i(std::int64_t value, int width) {
  const std::string s = std::to_string(value);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  return s.size() > w ? std::string(w, '*') : std::string(w - s.size(), ' ') + s;
}

// Unlike edit_f, it puts no asterisks in place of a number wider than the field, but hands the
// digits to pad_left as they are. edit_i_whole does the same for integers.
std::string edit_f_whole(double value, int width, int decimals) {
  std::string s = format_fixed(value, std::max(decimals, 0));
  if (decimals <= 0) s += '.';  // a fixed field always shows its point
  return pad_left(s, static_cast<std::size_t>(std::max(width, 0)));
}

std::string edit_i_whole(std::int64_t value, int width) {
  return pad_left(std::to_string(value), static_cast<std::size_t>(std::max(width, 0)));
}

// Writes 0.ddd with an exponent: 1500 with 3 decimals gives "0.150E+04". Zero keeps the starting
// digits and exponent, "0.000E+00". At least one decimal is used.
std::string edit_e(double value, int width, int decimals) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  const int d = std::max(decimals, 1);
  std::string digits(static_cast<std::size_t>(d), '0');
  int exponent = 0;
  if (value != 0.0 && std::isfinite(value)) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, d - 1);
    const std::string sci(buf, r.ptr);  // d.ddde+xx
    const std::size_t e = sci.find('e');
    digits = sci.substr(0, 1) + (d > 1 ? sci.substr(2, e - 2) : std::string());
    // One is added because the point moves from behind the first digit to in front of it: 1.50e+03
    // is 0.150E+04.
    exponent = std::stoi(sci.substr(e + 1)) + 1;
  }
  const int ae = std::abs(exponent);
  // An exponent of three digits drops the letter to keep the same length: 1e100 gives "+101".
  std::string exp_text = ae <= 99 ? std::string("E") + (exponent < 0 ? '-' : '+') + (ae < 10 ? "0" : "") + std::to_string(ae)
                                  : std::string(exponent < 0 ? "-" : "+") + std::to_string(ae);
  std::string s = std::string(value < 0 ? "-" : "") + "0." + digits + exp_text;
  return s.size() > w ? std::string(w, '*') : std::string(w - s.size(), ' ') + s;
}

std::string real_to_text(real value) {
  const double v = static_cast<double>(value);
  return by_decimals(v, magnitude_decimals(v));
}

std::string real_to_text_precise(double value) { return by_decimals(value, precise_decimals(value)); }

// Widening shows the float's own value: 0.1f has 10 decimals here and gives "0.1000000015".
std::string real4_to_text_precise(float value) { return real_to_text_precise(static_cast<double>(value)); }

std::string real_to_text_decimals(real value, int decimals) {
  return real_to_text_decimals_2(static_cast<double>(value), decimals);
}

// Trailing zeros stay, unlike in real_to_text: 2.5 with 3 decimals gives "2.500". With no decimals
// the point remains.
std::string real_to_text_decimals_2(double value, int decimals) {
  return left20(trim(fixed_field(value, std::max(decimals, 0), W)));
}

std::string real4_to_text_decimals(float value, int decimals) {
  return real_to_text_decimals_2(static_cast<double>(value), decimals);
}

// Negative values are filled too, unlike in the integer version. 5.5 with 2 decimals and width 8
// gives "00005.50".
std::string real_to_text_zero_padded(real value, int decimals, int width) {
  std::string s(trim(fixed_field(static_cast<double>(value), std::max(decimals, 0), W)));
  return left20(zero_pad(std::move(s), width));
}

std::string hours_to_hhmmss(real hours) {
  // An integer right-aligned in w characters, w asterisks when it does not fit.
  auto iw = [](std::int64_t v, std::size_t w) {
    std::string t = std::to_string(v);
    return t.size() > w ? std::string(w, '*') : std::string(w - t.size(), ' ') + t;
  };
  const real s = hours < real(0) ? real(-1) : real(1);
  // Adds 1/72000 hour, which is 0.05 seconds, away from zero before the cuts to whole units.
  // 1.9999999 hours then shows 2:00:00 and not 1:59:59.
  const real c = hours + s / real(72000);
  // Hours beyond any field still give their minutes and seconds.
  const double ch = static_cast<double>(c);
  const std::int64_t h = std::fabs(ch) < 9.0e15 ? static_cast<std::int64_t>(ch) : 0;
  // Between -1 and 0 the whole hours are 0, and an integer zero cannot carry the sign, so "-0" is
  // written out: -0.5 gives "    -0:30:00".
  std::string out = hours <= real(-1) || hours >= real(0) ? iw(h, 6) : std::string("    -0");
  // The remainder after the whole hours is the fraction. With 0 hours fmod would give NaN, so c
  // itself is used.
  const real f = h != 0 ? std::fabs(std::fmod(c, static_cast<real>(h))) : std::fabs(c);
  std::int64_t m = static_cast<std::int64_t>(f * real(3600) / real(60));
  std::int64_t sec = static_cast<std::int64_t>(f * real(3600)) - 60 * m;
  // The minute's division may round up where the seconds' product does not.
  if (sec < 0) --m, sec += 60;
  auto two = [&](std::int64_t v) { return v < 10 ? "0" + std::to_string(v) : iw(v, 2); };
  return out + ":" + two(m) + ":" + two(sec);
}

std::string time_to_text(double t, std::string_view format, char separator, std::size_t width) {
  // The longest form, with seconds, fills columns 1 to 12, so a smaller width is raised to keep
  // put inside the text.
  width = std::max<std::size_t>(width, 12);
  std::string out(width, ' ');
  auto put = [&out](std::size_t col_first, std::size_t col_last, std::string_view s) {
    // Columns count from 1 and include both ends. s must have exactly that many characters, or the
    // columns behind it would shift.
    out.replace(col_first - 1, col_last - col_first + 1, s);
  };
  auto put_fixed = [&](std::size_t a, std::size_t b, double v, int decimals) {
    put(a, b, fixed_field(v, decimals, b - a + 1));
  };
  while (!format.empty() && format.back() == ' ') format.remove_suffix(1);

  if (format == "DECIMAL") {
    // These zeros show through wherever a later field starts further right: 12.5 is written to
    // columns 3 to 7 and gives "0012.50".
    put(1, 7, "0000.00");
    // The limits sit where rounding adds a digit: 9.996 shows as "10.00", which needs five
    // columns, so the switch comes at 9.995 and not at 10.
    if (t > 999999.5) put_fixed(1, 10, t, 0);
    else if (t > 99999.5) put_fixed(1, 7, t, 0);
    else if (t > 9999.95) put_fixed(1, 7, t, 1);
    else if (t > 999.995) put_fixed(1, 7, t, 2);
    else if (t > 99.995) put_fixed(2, 7, t, 2);
    else if (t > 9.995) put_fixed(3, 7, t, 2);
    else if (t >= 0.0) put_fixed(4, 7, t, 2);
    else if (t > -1.0) put(1, 3, "00-"), put_fixed(4, 7, -t, 2);
    else if (t > -9.995) put_fixed(3, 7, t, 2);
    else if (t > -99.995) put_fixed(2, 7, t, 2);
    else if (t > -999.995) put_fixed(1, 7, t, 2);
    else if (t <= -999.995) {
      // Large negative times: the whole value with two decimals, left-justified.
      std::string s(trim(fixed_field(t, 2, width)));
      out = s + std::string(width - s.size(), ' ');
    }
    return out;
  }

  // Half a tenth of a second towards the larger magnitude, so 0.999999 h shows 1:00:00.
  const double nudge = 1.0 / 72000.0;
  const double e = t < 0.0 ? t - nudge : t + nudge;
  const double h = std::trunc(e);
  if (t > -1.0 && t < 0.0) {
    // The whole hours are 0 here and would lose the minus sign.
    put(1, 6, "    -0");
  } else {
    // The limit keeps the cast to 64 bits in range; larger or non-finite hours get seven
    // asterisks, which the next step cuts to six.
    std::string hs = std::isfinite(h) && std::fabs(h) < 1e15
                         ? std::string(trim(int8_to_text(static_cast<std::int64_t>(h))))
                         : std::string(7, '*');
    if (hs.size() > 6) hs = "******";
    put(1, 6, std::string(6 - hs.size(), ' ') + hs);
  }
  // Blanks in front become zeros: with ':' as separator, 1.5 gives "000001:30:00" and -0.5 gives
  // "0000-0:30:00".
  for (std::size_t i = 0; i < 6 && out[i] == ' '; ++i) out[i] = '0';

  if (format == "HHHH:MM:SS" || format == "HHHH:MM") {
    const double f = std::isfinite(e) ? std::fabs(e - h) : 0.0;
    const int m = static_cast<int>(f * 3600.0 / 60.0);
    const int s = static_cast<int>(f * 3600.0) - 60 * m;
    // The separator and a two-digit field ("_05").
    auto field = [separator](int v) {
      std::string r(3, '0');
      r[0] = separator;
      const std::string digits = std::string(trim(int_to_text(v)));
      r.replace(3 - std::min<std::size_t>(digits.size(), 2), std::min<std::size_t>(digits.size(), 2),
                digits.substr(0, 2));
      return r;
    };
    put(7, 9, field(m));
    if (format == "HHHH:MM:SS") put(10, 12, field(s));
  }
  return out;
}

// ---- texts to numbers ------------------------------------------------------------------

bool text_to_int(std::string_view text, std::int32_t& value) { return first_item_as_int(text, value); }
bool text_to_int8(std::string_view text, std::int64_t& value) { return first_item_as_int(text, value); }
// Text behind the first item is ignored, so "2.5 ft" reads as 2.5.
bool text_to_real(std::string_view text, real& value) { return first_item_as_real(text, value); }
bool text_to_real4(std::string_view text, float& value) { return first_item_as_real(text, value); }
bool text_to_real8(std::string_view text, double& value) { return first_item_as_real(text, value); }

namespace {

template <class T>
bool list_item_as(std::string_view text, int n, T& value) {
  // Commas alone separate items here, so a blank or a slash does not end one. Item 2 of "4, 5.5,6"
  // is 5.5.
  std::string_view rest = text;
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  for (int k = 1; k < n; ++k) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
      value = 0;
      return false;
    }
    rest.remove_prefix(comma + 1);
  }
  // An n below 1 skips the loop above and would otherwise return item 1.
  if (n < 1) {
    value = 0;
    return false;
  }
  std::string_view item = rest.substr(0, rest.find(','));
  // A fixed-width field ignores its blanks.
  std::string packed;
  for (char c : item)
    if (!is_blank_char(c)) packed += c;
  // An item with nothing in it, as between two commas, fails just like one that is not a number.
  if (packed.empty() || !parse_real_as(packed, value)) {
    value = 0;
    return false;
  }
  return true;
}

}  // namespace

bool list_item_real(std::string_view text, int n, real& value) { return list_item_as(text, n, value); }
bool list_item_real8(std::string_view text, int n, double& value) { return list_item_as(text, n, value); }

namespace {

// The first free-form text item of the next non-blank line that `next_line` gives. A null
// item (a comma or slash first) leaves the text as it was and counts as read.
template <class NextLine>
bool read_text_item(NextLine next_line, std::string& text) {
  // The result is true at the end of the input and false once a line has been used, the reverse of
  // the text_to functions. The rest of the used line is dropped, so the next call starts on a new
  // one.
  std::string line;
  while (next_line(line)) {
    // getline leaves the carriage return of a CRLF ending in place, and it would become part of
    // the last item.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t i = 0;
    while (i < line.size() && is_blank_char(line[i])) ++i;
    if (i == line.size()) continue;  // blank records are passed over
    const char c = line[i];
    if (c == ',' || c == '/') return false;
    if (c == '"' || c == '\'') {
      std::string item;
      for (std::size_t j = i + 1; j < line.size(); ++j) {
        if (line[j] == c) {
          // A doubled quote stands for one: 'it''s' gives it's. Without a closing quote the item
          // runs to the end of the line.
          if (j + 1 < line.size() && line[j + 1] == c) {
            item += c;
            ++j;
            continue;
          }
          break;
        }
        item += line[j];
      }
      text = item;
      return false;
    }
    std::size_t j = i;
    while (j < line.size() && !is_blank_char(line[j]) && line[j] != ',' && line[j] != '/') ++j;
    // The item stops at a slash as well, so "dir/a" gives "dir".
    text = line.substr(i, j - i);
    return false;
  }
  return true;
}

}  // namespace

bool read_unit_text(std::istream& in, std::string& text) {
  return read_text_item([&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); }, text);
}

bool read_unit_text(int unit, std::string& text) {
  UnitFile* file = unit_file(unit);
  // A unit without a file is reported in the same way as the end of the input.
  if (file == nullptr) return true;
  return read_text_item([file](std::string& line) { return file->read_line(line); }, text);
}

bool starts_with_number(std::string_view text) {
  const std::string_view t = trim(text);
  // Blank text counts as a number here, whereas str_is_digits refuses it.
  if (t.empty()) return true;
  if (text.front() == '-' || text.front() == '.') return true;
  return std::isdigit(static_cast<unsigned char>(t.front())) != 0;
}

// Signs and points are refused too, so "12" passes but "-12" and "1.5" do not.
bool str_is_digits(std::string_view text) {
  const std::string_view t = trim(text);
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Counts runs of number characters without parsing them, and counts a null item between two
// commas: "1 2,,3" gives 4. A '!' or '#' starts a comment and ends the count.
int count_numbers_in_text(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return 0;
  int count = 0;
  bool in_number = false;
  bool after_comma = false;
  for (std::size_t i = 0; i <= last; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      in_number = false;
    } else if (c == '!' || c == '#') {
      return count;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
               c == 'E' || c == 'e') {
      if (!in_number) {
        ++count;
        in_number = true;
        after_comma = false;
      }
    } else if (c == ',') {
      if (!in_number && after_comma) ++count;
      after_comma = true;
      in_number = false;
    } else {
      // Any other character ends the count with the sign turned: "1 2 abc" gives -2. If nothing
      // came before it, the result is 0, the same as for blank text.
      return -count;
    }
  }
  return count;
}

// Splits at blanks, tabs and commas, and stops at a comment sign or a slash. "a,,b ! c" gives "a",
// an empty item and "b". A comma at the very start adds no empty item.
std::vector<std::string> free_form_items(std::string_view text) {
  std::vector<std::string> items;
  bool in_item = false;
  bool after_comma = false;
  for (const char c : text) {
    if (c == '!' || c == '#' || c == '/') break;
    if (c == ' ' || c == '\t') {
      in_item = false;
    } else if (c == ',') {
      if (!in_item && after_comma) items.emplace_back();
      after_comma = true;
      in_item = false;
    } else {
      if (!in_item) {
        items.emplace_back();
        in_item = true;
        after_comma = false;
      }
      items.back() += c;
    }
  }
  return items;
}

std::vector<std::string> quoted_list_items(std::string_view line) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const std::size_t n = line.size();
  // Starting as if behind a comma makes a leading comma give an empty item, unlike in
  // free_form_items. A single comma at the end adds nothing.
  bool after_comma = true;
  while (i < n) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == ',') {
      if (after_comma) items.emplace_back();  // a null value between two separators
      after_comma = true;
      ++i;
    } else if (c == '"' || c == '\'') {
      const std::size_t end = line.find(c, i + 1);
      // Blanks and commas inside quotes belong to the item: 'a b',,c gives "a b", an empty item
      // and "c". A missing end quote takes the rest of the line.
      items.emplace_back(line.substr(i + 1, (end == std::string_view::npos ? n : end) - i - 1));
      i = end == std::string_view::npos ? n : end + 1;
      after_comma = false;
    } else {
      std::size_t j = i;
      while (j < n && line[j] != ',' && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      items.emplace_back(line.substr(i, j - i));
      i = j;
      after_comma = false;
    }
  }
  return items;
}

}  // namespace kivran::core
