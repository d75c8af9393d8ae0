#pragma once
// Lenient text matching and editing.
//
// Control files, attribute values and CSV cells are written by people, so keywords match
// regardless of case, quotes, tabs and surrounding blanks. Trailing blanks never count:
// texts come back without trailing blanks unless a width is stated, and a caller that needs
// a fixed-width field pads with pad(). Case conversion is ASCII only.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/numbers.h"

namespace kivran::core {

// ---- basic helpers ---------------------------------------------------------------------

// Blanks are ' ' only; tabs are handled explicitly where they count for nothing.
std::string_view trim_right(std::string_view s);
std::string_view trim_left(std::string_view s);
std::string_view trim(std::string_view s);
// The same as strings, for the readers that keep what they trim.
std::string trimmed(std::string_view s);
std::string trimmed_right(std::string_view s);  // leading blanks kept: they place a field
// The text between double quotes, as it stands.
std::string quoted(std::string_view s);
// A CSV field: the text between double quotes, each quote inside written twice.
std::string csv_quoted(std::string_view s);
// Left-justify and blank-pad (or cut) to exactly `width` characters.
std::string pad(std::string_view s, std::size_t width);
// Right-justify in `width` characters (cut on the left is never done: a longer text is
// returned whole).
std::string pad_left(std::string_view s, std::size_t width);
char to_upper_ascii(char c);
char to_lower_ascii(char c);
// Plain case-insensitive equality of two texts, trailing blanks ignored (no quote or tab
// handling: see str_equal_nocase for that).
bool iequals(std::string_view a, std::string_view b);
// Case-insensitive search; npos when absent.
std::size_t ifind(std::string_view text, std::string_view word, std::size_t from = 0);
bool is_quote(char c);

// ---- matching ----------------------------------------------------------------------------

// Equal after each is normalised: quote characters and tabs removed, left-justified,
// trimmed, upper-cased.
bool str_equal_nocase(std::string_view a, std::string_view b);
// The same normalisation without the upper-casing.
bool str_equal_nocase_2(std::string_view a, std::string_view b);
// The trimmed word (leading blanks kept) occurs in the trimmed text, ignoring case; a blank
// word is contained in every text.
bool str_contains_nocase(std::string_view text, std::string_view word);
// Empty once its tabs (and blanks) are removed.
bool str_is_blank(std::string_view text);
// 1-based position of the first item of the comma-separated list equal to `name` in the
// sense of str_equal_nocase; `default_position` when none matches. Empty items count.
int list_position_nocase(std::string_view list, std::string_view name, int default_position);
// True and what follows the first occurrence of the trimmed keyword (found ignoring case);
// false and a blank result otherwise.
bool text_after_keyword(std::string_view line, std::string_view keyword, std::string& result);
// 0 for a blank text (tabs removed); otherwise 1 plus the occurrences of the delimiter.
int count_substring(std::string_view text, std::string_view delimiter);
// 1-based position of the first comma outside quotes; 0 when none.
std::size_t comma_position_unquoted(std::string_view text);

// ---- editing -----------------------------------------------------------------------------

std::string str_upper(std::string_view text);
std::string str_lower(std::string_view text);
std::string str_adjustl_trim(std::string_view text);
// Trimmed and cut to 256 characters.
std::string str_trim256(std::string_view text);
std::string str_remove_quotes(std::string_view text);
std::string str_remove_blanks(std::string_view text);
std::string str_remove_tabs(std::string_view text);
// Each blank before the last non-blank becomes "_"; "Blank" for a blank text.
std::string str_blanks_to_underscores(std::string_view text);
// Letters, digits and "_" only; "X" when nothing is left.
std::string str_to_identifier(std::string_view text);
// Letters and digits only; every other character becomes `replacement`, or is dropped
// when `replacement` is '\0'; "X" when nothing is left.
std::string str_alnum_filter(std::string_view text, char replacement);
// The trimmed text with every double quote written twice, at most 1000 characters (a cut
// never splits a doubled quote).
std::string str_double_quotes(std::string_view text);
// The first occurrence of the trimmed word (ignoring case) replaced by the trimmed
// replacement; unchanged when the word does not occur.
std::string str_replace_first_nocase(std::string_view text, std::string_view word,
                                     std::string_view replacement);
// Every occurrence. The search goes on after each inserted replacement, so a replacement
// that itself holds the word cannot make it loop.
std::string str_replace_all_nocase(std::string_view text, std::string_view word,
                                   std::string_view replacement);
// Field `n` (1-based) of the text split at `delimiter`, left-justified and trimmed; blank
// when there are fewer fields or n < 1.
std::string get_field(std::string_view text, char delimiter, int n);
// The command-line word splitter: returns the first word (a quoted word may hold blanks),
// quotes removed and trimmed, and replaces `text` by the rest, left-justified and trimmed.
std::string str_unquote(std::string& text);

}  // namespace kivran::core
