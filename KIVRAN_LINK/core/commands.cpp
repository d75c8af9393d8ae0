#include "core/commands.h"

#include "core/console.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::core {
namespace {

bool contains_either(std::string_view command, std::string_view first, std::string_view second,
                     std::string_view word) {
  const std::string w(trim_right(word));
  return str_contains_nocase(command, std::string(first) + w) ||
         str_contains_nocase(command, std::string(second) + w);
}

// Position (0-based) of the first comma outside quotes at or after `from`; npos if none.
std::size_t next_unquoted_comma(std::string_view record, std::size_t from) {
  if (from >= record.size()) return std::string_view::npos;
  const std::size_t p = comma_position_unquoted(record.substr(from));
  return p == 0 ? std::string_view::npos : from + p - 1;
}

std::string clean_value(std::string_view raw) { return str_adjustl_trim(str_remove_quotes(raw)); }

// The raw text of a field: `whole_rest` keeps everything to the end of the record.
std::string field_text(std::string_view record, std::string_view record_lower, std::string_view name,
                       int column, bool whole_rest) {
  if (column >= 1) {
    std::size_t start = 0;
    for (int c = 1; c < column; ++c) {
      const std::size_t comma = next_unquoted_comma(record, start);
      if (comma == std::string_view::npos) return {};
      start = comma + 1;
    }
    if (start >= record.size()) return {};
    const std::size_t end = next_unquoted_comma(record, start);
    if (end == start) return {};  // an empty field
    if (whole_rest) return clean_value(record.substr(start));
    return clean_value(
        record.substr(start, end == std::string_view::npos ? record.size() - start : end - start));
  }
  const std::string key = str_lower(trim(name));
  if (key.empty()) return {};
  const std::size_t at = record_lower.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t equals = record.find('=', at + key.size());
  if (equals == std::string_view::npos) {
    end_run_with_message("ERROR 0203 - No \"=\" sign found after keyword \"" + std::string(trim_right(name)) +
                         "\".");
  }
  const std::size_t start = equals + 1;
  if (whole_rest) return clean_value(record.substr(start));
  const std::size_t end = next_unquoted_comma(record, start);
  return clean_value(
      record.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

[[noreturn]] void conversion_error(std::string_view text, int column, std::string_view kind,
                                   std::string_view name, std::string_view record) {
  end_run_with_message("ERROR 0010 - Could not convert \"" + std::string(text) + "\" in column" +
                           pad_left(std::to_string(column), 3) + " in line below to " + std::string(kind) +
                           " value for the " + std::string(trim(name)) + " field.",
                       "Line = " + std::string(trim_right(record)));
}

}  // namespace

bool is_read_gis_command(std::string_view command, std::string_view word) {
  return contains_either(command, "Read MI ", "Read GIS ", word);
}
bool is_read_gis(std::string_view command) {
  return str_contains_nocase(command, "Read MI") || str_contains_nocase(command, "Read GIS");
}
bool is_read_mid_command(std::string_view command, std::string_view word) {
  return contains_either(command, "Read MID ", "Read RowCol ", word);
}
bool is_read_mid(std::string_view command) {
  return str_contains_nocase(command, "Read MID") || str_contains_nocase(command, "Read RowCol");
}
bool is_write_gis_command(std::string_view command, std::string_view word) {
  return contains_either(command, "Write MI ", "Write GIS ", word);
}

bool split_and_match(std::string_view line, std::string_view word, std::string_view delimiter, int column,
                     std::string& value, std::string& command) {
  bool found = false;
  auto split_at_column = [&] {
    const std::size_t col = column <= 0 ? 0 : std::min<std::size_t>(column, line.size());
    command = std::string(line.substr(0, col));
    value = std::string(line.substr(col));
  };
  if (!str_is_blank(delimiter)) {
    const std::size_t at = line.find(delimiter);
    if (at != std::string_view::npos) {
      found = true;
      command = std::string(line.substr(0, at));
      value = std::string(line.substr(at + delimiter.size()));
    } else if (column <= 0) {
      value.clear();
      command = std::string(line);
    } else {
      split_at_column();
    }
  } else {
    split_at_column();
  }
  const bool word_matches = trim(word) == "*" || str_contains_nocase(command, word);
  const bool has_command = !str_is_blank(command) || (!found && column <= 0);
  return word_matches && has_command;
}

std::string field_value_text(std::string_view record, std::string_view record_lower, std::string_view name,
                             int column) {
  return field_text(record, record_lower, name, column, false);
}

std::string field_value_text_2(std::string_view record, std::string_view record_lower, std::string_view name,
                               int column) {
  return field_text(record, record_lower, name, column, true);
}

double field_value_real(std::string_view record, std::string_view record_lower, std::string_view name,
                        int column, double default_value) {
  const std::string text = field_text(record, record_lower, name, column, false);
  if (text.empty()) return default_value;
  double value = 0.0;
  // The value is read in a 20-character field.
  if (!parse_real(std::string_view(text).substr(0, 20), value))
    conversion_error(text, column, "a real", name, record);
  return value;
}

std::int32_t field_value_int(std::string_view record, std::string_view record_lower, std::string_view name,
                             int column, std::int32_t default_value) {
  const std::string text = field_text(record, record_lower, name, column, false);
  if (text.empty()) return default_value;
  std::int64_t value = 0;
  if (!parse_int(text, value) || value < INT32_MIN || value > INT32_MAX)
    conversion_error(text, column, "an integer", name, record);
  return static_cast<std::int32_t>(value);
}

void parse_build_number(std::string_view build_text, std::int32_t& number) {
  const std::string text(trim_right(build_text));
  auto fail = [&](std::string_view what) {
    console_line("Should not be here: unable to convert KIVRAN build" + std::string(what) +
                 " to integer, build: " + text);
    number = -99;
  };
  if (text.size() <= 9) return fail("");
  std::int64_t year = 0;
  std::int64_t month = 0;
  if (text.size() < 11 || !parse_int(std::string_view(text).substr(7, 4), year)) return fail(" year");
  if (text.size() < 14 || !parse_int(std::string_view(text).substr(12, 2), month)) return fail(" month");
  int letter = 0;
  if (text.size() >= 17 && text[15] == 'A' && text[16] >= 'A' && text[16] <= 'Z') letter = text[16] - 'A' + 1;
  number = static_cast<std::int32_t>(year * 10000 + month * 100 + letter);
}

}  // namespace kivran::core
