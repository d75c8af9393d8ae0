/*
 * Matches and edits text on top of a few shared primitives: blank trimming, ASCII case folding, a
 * case-insensitive search and a filter that drops characters. The lenient comparisons first pass
 * both sides through the same normalisation, while the quote-aware functions share one scanner
 * that skips quoted stretches. The functions hold no state. The trim functions return views into
 * their argument, so the text behind them must outlive the result; most other functions build new
 * strings.
 */
#include "core/text.h"

#include <algorithm>

namespace kivran::core {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Trims before and after dropping: a quote or tab at the end can hide blanks that only become
// trailing once it is gone. Leading blanks stay, which is why normalised trims again.
std::string remove_chars(std::string_view text, auto drop) {
  std::string out;
  out.reserve(text.size());
  for (char c : trim_right(text))
    if (!drop(c)) out += c;
  return std::string(trim_right(out));
}

// Quotes removed, tabs removed, left-justified and trimmed.
std::string normalised(std::string_view s) {
  // Blanks just inside quotes go too, since the trim comes after the quotes are removed: a quoted
  // " Run A " compares as Run A.
  return std::string(trim(remove_chars(s, [](char c) { return is_quote(c) || c == '\t'; })));
}

// The first character at or after `from` that `stop` accepts outside quotes. A quote opens a
// quoted stretch; inside it a doubled quote is a literal and a single quote of either kind
// closes it. npos when there is none.
std::size_t find_unquoted(std::string_view text, auto stop) {
  // For "a,b",c with a comma as stop, the comma at index 2 is inside the quotes and is skipped, so
  // the result is 5. A quote that is never closed hides the rest of the text.
  bool inside = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inside) {
      if (is_quote(c)) inside = true;
      else if (stop(c)) return i;
    } else if (is_quote(c)) {
      // Steps over the second half of a doubled quote, so the stretch stays open.
      if (i + 1 < text.size() && text[i + 1] == c) ++i;
      else inside = false;
    }
  }
  return std::string_view::npos;
}

std::string replace_nocase(std::string_view text, std::string_view word, std::string_view replacement,
                           bool all) {
  std::string out(trim_right(text));
  const std::string_view w = trim_right(word);
  const std::string_view r = trim_right(replacement);
  // An empty word matches at every position, so replacing all of them would never end.
  if (w.empty()) return out;
  std::size_t from = 0;
  while (true) {
    const std::size_t p = ifind(out, w, from);
    if (p == std::string::npos) break;
    out.replace(p, w.size(), r);
    if (!all) break;
    // Replacing a by aa in aba gives aaba and resumes at index 2, finds the last a at index 3, and
    // ends with aabaa.
    from = p + r.size();  // never search inside what was just put in
  }
  return std::string(trim_right(out));
}

}  // namespace

// ---- basic helpers ---------------------------------------------------------------------

std::string_view trim_right(std::string_view s) {
  // A text of blanks alone gives an empty view. A tab counts as text here and stops the trimming.
  const std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view trim_left(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string_view trim(std::string_view s) { return trim_left(trim_right(s)); }

std::string trimmed(std::string_view s) { return std::string(trim(s)); }

std::string trimmed_right(std::string_view s) { return std::string(trim_right(s)); }

std::string quoted(std::string_view s) {
  std::string q;
  q.reserve(s.size() + 2);
  q.push_back('"');
  q.append(s);
  q.push_back('"');
  return q;
}

std::string csv_quoted(std::string_view s) {
  std::string q(1, '"');
  for (const char c : s) {
    // The quote is written once here and once more below, so a"b becomes "a""b".
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  q.push_back('"');
  return q;
}

std::string pad(std::string_view s, std::size_t width) {
  // abc comes back as ab at width 2 and as abc plus two blanks at width 5. Leading blanks of the
  // text are kept where they are.
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string pad_left(std::string_view s, std::size_t width) {
  if (s.size() >= width) return std::string(s);
  return std::string(width - s.size(), ' ') + std::string(s);
}

char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  a = trim_right(a);
  b = trim_right(b);
  // The sizes must be compared first, because std::equal reads as many characters of b as a holds.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return to_upper_ascii(x) == to_upper_ascii(y); });
}

// Trailing blanks of the word take part in the search, so callers that don't want them trim first.
// An empty word is found at from, provided from is not past the end.
std::size_t ifind(std::string_view text, std::string_view word, std::size_t from) {
  if (word.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && to_upper_ascii(text[i + k]) == to_upper_ascii(word[k])) ++k;
    if (k == word.size()) return i;
  }
  return std::string_view::npos;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// ---- matching ----------------------------------------------------------------------------

bool str_equal_nocase(std::string_view a, std::string_view b) { return iequals(normalised(a), normalised(b)); }

// Despite the name, case counts here: Run and RUN differ.
bool str_equal_nocase_2(std::string_view a, std::string_view b) { return normalised(a) == normalised(b); }

bool str_contains_nocase(std::string_view text, std::string_view word) {
  word = trim_right(word);
  return word.empty() || ifind(trim_right(text), word) != std::string_view::npos;
}

bool str_is_blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

int list_position_nocase(std::string_view list, std::string_view name, int default_position) {
  // The views below point into this copy, so it has to live until the loop ends.
  const std::string no_tabs = str_remove_tabs(list);
  std::string_view rest = no_tabs;
  int position = 0;
  // An empty item between commas is counted, but nothing after a final comma is: a,,b has three
  // items and a,b, has two. Commas inside quotes separate items as well.
  while (!str_is_blank(rest)) {
    ++position;
    rest = trim_right(rest);
    const std::size_t comma = rest.find(',');
    if (str_equal_nocase(rest.substr(0, comma), name)) return position;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return default_position;
}

bool text_after_keyword(std::string_view line, std::string_view keyword, std::string& result) {
  keyword = trim_right(keyword);
  // The keyword matches anywhere in the line, even inside a longer word. A blank keyword matches
  // at 0 and so returns the whole line, trimmed on the right.
  const std::size_t p = ifind(line, keyword);
  if (p == std::string_view::npos) {
    result.clear();
    return false;
  }
  result = std::string(trim_right(line.substr(p + keyword.size())));
  return true;
}

int count_substring(std::string_view text, std::string_view delimiter) {
  if (str_is_blank(text)) return 0;
  // An empty delimiter would be found at the same place forever, so the loop must not see it.
  if (delimiter.empty()) return 1;
  // Occurrences don't overlap and case counts: a,b,,c split at a comma gives 4.
  int n = 1;
  for (std::size_t p = text.find(delimiter); p != std::string_view::npos;
       p = text.find(delimiter, p + delimiter.size()))
    ++n;
  return n;
}

std::size_t comma_position_unquoted(std::string_view text) {
  const std::size_t p = find_unquoted(trim_right(text), [](char c) { return c == ','; });
  // The scanner counts from 0, so adding 1 leaves 0 free to mean that there is no comma.
  return p == std::string_view::npos ? 0 : p + 1;
}

// ---- editing -----------------------------------------------------------------------------

std::string str_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_upper_ascii(c);
  return out;
}

std::string str_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower_ascii(c);
  return out;
}

std::string str_adjustl_trim(std::string_view text) { return std::string(trim(text)); }

// The second trim is for a cut that falls just after a blank.
std::string str_trim256(std::string_view text) { return std::string(trim_right(trim_right(text).substr(0, 256))); }

std::string str_remove_quotes(std::string_view text) { return remove_chars(text, is_quote); }
std::string str_remove_blanks(std::string_view text) { return remove_chars(text, [](char c) { return c == ' '; }); }
std::string str_remove_tabs(std::string_view text) { return remove_chars(text, [](char c) { return c == '\t'; }); }

std::string str_blanks_to_underscores(std::string_view text) {
  // Leading blanks are kept and turn into underscores as well: a blank before a b gives _a_b.
  std::string out(trim_right(text));
  if (out.empty()) return "Blank";
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

std::string str_to_identifier(std::string_view text) {
  // Flow (m3/s) becomes Flowm3s. Only ASCII letters pass, so the bytes of an accented letter are
  // dropped.
  std::string out = remove_chars(text, [](char c) { return !(is_letter(c) || is_digit(c) || c == '_'); });
  return out.empty() ? "X" : out;
}

std::string str_alnum_filter(std::string_view text, char replacement) {
  std::string out;
  for (char c : trim_right(text)) {
    // An underscore is not kept here, unlike in str_to_identifier. With a replacement given, two
    // dashes become two replacements and the result is not X.
    if (is_letter(c) || is_digit(c)) out += c;
    else if (replacement != '\0') out += replacement;
  }
  return out.empty() ? "X" : out;
}

std::string str_double_quotes(std::string_view text) {
  constexpr std::size_t kMax = 1000;
  std::string out;
  for (char c : trim_right(text)) {
    const std::size_t need = c == '"' ? 2 : 1;
    // With 999 characters written, a quote needs 2 and ends the text at 999, where an ordinary
    // character would still fit.
    if (out.size() + need > kMax) break;  // a doubled quote is never split
    out.append(need, c);
  }
  return std::string(trim_right(out));
}

std::string str_replace_first_nocase(std::string_view text, std::string_view word, std::string_view replacement) {
  return replace_nocase(text, word, replacement, false);
}

std::string str_replace_all_nocase(std::string_view text, std::string_view word, std::string_view replacement) {
  return replace_nocase(text, word, replacement, true);
}

std::string get_field(std::string_view text, char delimiter, int n) {
  if (n < 1) return {};
  std::size_t start = 0;
  for (int k = 1; k < n; ++k) {
    const std::size_t p = text.find(delimiter, start);
    if (p == std::string_view::npos) return {};
    start = p + 1;
  }
  // start is at most the text's length, so substr can't throw: in a, the second field starts at
  // the end and is empty.
  const std::string_view rest = text.substr(start);
  return std::string(trim(rest.substr(0, rest.find(delimiter))));
}

std::string str_unquote(std::string& text) {
  const std::string_view t = trim_right(text);
  // A leading blank ends the word at once and yields an empty result. The remainder is
  // left-justified below, so that the next call starts on a word.
  const std::size_t blank = find_unquoted(t, [](char c) { return c == ' '; });
  const std::string_view word = t.substr(0, blank);
  std::string result(trim(remove_chars(word, is_quote)));
  // The new string is complete before it is assigned, which matters because t is a view of the
  // text being replaced.
  text = blank == std::string_view::npos ? std::string() : std::string(trim(t.substr(blank + 1)));
  return result;
}

}  // namespace kivran::core
