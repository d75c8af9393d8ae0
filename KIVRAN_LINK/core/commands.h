#pragma once
// Command recognition and field values: the shared tests for the GIS read and write
// commands, splitting a line at a delimiter and testing it for a keyword, the readers of
// named or numbered fields of comma-separated records, and the build number.
// Keyword tests ignore case and are substring tests; a keyword's trailing blanks drop out.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivran::core {

// "Read MI " or "Read GIS " followed by the layer word.
bool is_read_gis_command(std::string_view command, std::string_view word);
// "Read MI" or "Read GIS" (so "Read MID" answers true too).
bool is_read_gis(std::string_view command);
// "Read MID " or "Read RowCol " followed by the layer word.
bool is_read_mid_command(std::string_view command, std::string_view word);
bool is_read_mid(std::string_view command);
// "Write MI " or "Write GIS " followed by the layer word.
bool is_write_gis_command(std::string_view command, std::string_view word);

// Splits the line at the delimiter (at `column` when the delimiter is blank or absent) and
// tests the part before it for the word ("*" matches any). See the .cpp for the rules.
bool split_and_match(std::string_view line, std::string_view word, std::string_view delimiter, int column,
                     std::string& value, std::string& command);

// Field readers. `record_lower` is the record in lower case (prepared by the caller);
// `column` >= 1 takes the field by position, <= 0 by name (name, "=", value). An absent
// field gives blank text or the default; ERROR 0203 (no "=" after the name) and ERROR 0010
// (not a number) end the run.
double field_value_real(std::string_view record, std::string_view record_lower, std::string_view name,
                        int column, double default_value);
std::int32_t field_value_int(std::string_view record, std::string_view record_lower, std::string_view name,
                             int column, std::int32_t default_value);
std::string field_value_text(std::string_view record, std::string_view record_lower, std::string_view name,
                             int column);
// The field and everything after it to the end of the record.
std::string field_value_text_2(std::string_view record, std::string_view record_lower, std::string_view name,
                               int column);

// "Build: YYYY-MM-XY-..." -> year*10000 + month*100 + letter index; -99 (with a console
// line) when the text cannot be read.
void parse_build_number(std::string_view build_text, std::int32_t& number);

}  // namespace kivran::core
