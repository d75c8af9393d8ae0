/*
 * Splits a line of text into optional strings in one left-to-right pass, then converts them to
 * reals on request. freeform_reals asks freeform_items for at most n items, so text behind the nth
 * is not examined. An empty item travels as nullopt, which lets the conversion step over its
 * target and keep the caller's value.
 */
#include "gis/mif_freeform.h"

#include <cctype>
#include <cstdint>

#include "core/numbers.h"

namespace kivran::gis {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// With room for ten items, "1,,3*5 / x" gives "1", an empty item, then "5" three times; the slash
// ends the list. A trailing comma adds no item. On malformed text the items read so far are still
// returned.
FreeformItems freeform_items(std::string_view text, std::size_t max_items) {
  FreeformItems out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // After an item, one comma (with blanks round it) or blanks separate it from the next.
  bool need_separator = false;
  while (out.items.size() < max_items) {
    while (i < n && is_blank(text[i])) ++i;
    if (i >= n) break;
    if (text[i] == ',') {
      if (!need_separator) out.items.emplace_back(std::nullopt);  // empty item
      need_separator = false;
      ++i;
      continue;
    }
    if (text[i] == '/') break;
    // Optional repeat count r*.
    std::int64_t repeat = 1;
    std::size_t j = i;
    while (j < n && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // Digits count as a repeat only when a star follows directly; otherwise i has not moved and
    // they are read again as the item itself.
    if (j > i && j < n && text[j] == '*') {
      if (!core::parse_int(text.substr(i, j - i), repeat) || repeat < 1) {
        out.malformed = true;
        return out;
      }
      i = j + 1;
    }
    std::optional<std::string> value;
    if (i < n && (text[i] == '"' || text[i] == '\'')) {
      const char q = text[i++];
      std::string v;
      bool closed = false;
      while (i < n) {
        if (text[i] == q) {
          if (i + 1 < n && text[i + 1] == q) {
            v += q;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        v += text[i++];
      }
      if (!closed) {
        out.malformed = true;
        return out;
      }
      value = std::move(v);
    } else if (i < n && !is_blank(text[i]) && text[i] != ',' && text[i] != '/') {
      std::size_t start = i;
      while (i < n && !is_blank(text[i]) && text[i] != ',' && text[i] != '/') ++i;
      value = std::string(text.substr(start, i - start));
    }
    // The max_items test also bounds a huge repeat count, so the list cannot grow past what was
    // asked for.
    for (std::int64_t r = 0; r < repeat && out.items.size() < max_items; ++r) out.items.push_back(value);
    need_separator = true;
    // Blanks, then at most one comma, belong to this separator.
    while (i < n && is_blank(text[i])) ++i;
    if (i < n && text[i] == ',') {
      ++i;
      need_separator = false;
    }
  }
  return out;
}

// Values are stored as they convert, so a bad third item leaves the first two already overwritten.
// Empty items count towards n: with n = 2, "5,," succeeds and leaves values[1] alone.
bool freeform_reals(std::string_view text, int n, double* values, bool* value_error) {
  if (value_error) *value_error = false;
  FreeformItems f = freeform_items(text, static_cast<std::size_t>(n));
  if (f.malformed) {
    if (value_error) *value_error = true;
    return false;
  }
  int pos = 0;
  for (const auto& item : f.items) {
    if (item) {  // an empty item leaves its value as it was
      double v = 0.0;
      if (!core::parse_real(*item, v)) {
        if (value_error) *value_error = true;
        return false;
      }
      values[pos] = v;
    }
    ++pos;
  }
  return pos >= n;
}

}  // namespace kivran::gis
