#pragma once
// New layers of the input kinds, and the sets of empty template layers that a modeller
// starts each 2D and 1D input layer from.

#include <span>
#include <string>
#include <string_view>

namespace kivran::gis_objects {

// The file name of an input-kind layer: prefix + "_" + lower-case kind + suffix + ext
// ("LFCSH_PTS" is named as "lfcsh"; "RL" replaces the prefix's last two characters and the
// "_" by "0d_").
std::string input_layer_file_name(std::string_view code, std::string_view prefix,
                                  std::string_view suffix, std::string_view ext);

// Opens a new layer of an input kind for writing with its header written; the layer id
// comes back in gis_id and the layer stays open for the caller.
void write_empty_gis_file(std::string_view code, std::string_view prefix,
                          std::string_view suffix, std::string_view letters,
                          std::string_view ext, int log_unit, int& gis_id);

struct TemplateRow {
  std::string_view code;
  std::string_view suffix;
  std::string_view letters;
};
// The 31 empty 2D input-layer templates, in the order written.
std::span<const TemplateRow> template_rows_2d();
// The 12 empty 1D templates of the layer table path (suffix "_empty").
std::span<const TemplateRow> template_rows_1d();

// Writes and closes every 2D template (prefix: template folder followed by "2d").
void write_empty_gis_files(int log_unit, std::string_view prefix, std::string_view ext);
// Writes and closes every 1D template (prefix: template folder followed by "1d").
void write_empty_1d_gis_files(std::string_view prefix, std::string_view ext);

}  // namespace kivran::gis_objects
