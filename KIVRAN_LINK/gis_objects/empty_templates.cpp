/*
 * Creates new input layers and the two sets of empty 2D and 1D template layers. Both sets run
 * through one loop that opens a row's layer with the function it is given, adds a null object and
 * blank record when the output format is shapefile, and closes the layer. The 2D rows take their
 * columns from the input schema table, while the 1D rows go through write_files. The loop shares
 * the main GIS object and the global record text, which are prepared once before the first row.
 */
#include "gis_objects/empty_templates.h"

#include <array>

#include "core/console.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/layer_schemas.h"
#include "gis_objects/object_records.h"

namespace kivran::gis_objects {

namespace {

constexpr std::size_t kFileNameLength = 1000;
constexpr std::size_t kFileCodeLength = 16;
constexpr int kEmptyRecordCommas = 100;  // a record of 101 empty values

// A row's code must be an input kind of the schema table, because select_input_schema treats an
// unknown one as an internal error.
constexpr std::array<TemplateRow, 31> kRows2d = {{
    {"PO", "_empty", "PLR"},     {"LP", "_empty", "L"},      {"FC", "_empty", "PLR"},
    {"GLO", "_empty", "P"},      {"BC", "_empty", "PLR"},    {"CODE", "_empty", "R"},
    {"MAT", "_empty", "R"},      {"SA", "_empty", "R"},      {"RF", "_empty", "PR"},
    {"SA_RF", "_empty", "R"},    {"SA_TR", "_empty", "R"},   {"Z__", "_empty", "PLR"},
    {"ZSH", "_empty", "PLR"},    {"ZSHR", "_empty", "PLR"},  {"ZTIN", "_empty", "PLR"},
    {"VZSH", "_empty", "PLR"},   {"FCSH", "_empty", "PLR"},  {"LFCSH", "_empty", "PLR"},
    {"LFCSH_PTS", "_empty_pts", "P"}, {"IWL", "_empty", "R"}, {"LOC", "_empty", "LR"},
    {"OZ", "_empty", "R"},       {"SOIL", "_empty", "R"},    {"GW", "_empty", "R"},
    {"RL", "_empty", "PLR"},     {"AT", "_empty", "R"},      {"QNL", "_empty", "R"},
    {"CWF", "_empty", "R"},      {"FLC", "_empty", "R"},     {"OBJ", "_empty", "PR"},
    {"REC", "_empty", "PR"},
}};

constexpr std::array<TemplateRow, 12> kRows1d = {{
    {"nd", "_empty", "P"},   {"nwk", "_empty", "PL"}, {"nwke", "_empty", "PL"},
    {"nwkb", "_empty", "PL"}, {"mh", "_empty", "P"},  {"bc", "_empty", "PR"},
    {"iwl", "_empty", "P"},  {"tab", "_empty", "PL"}, {"xs", "_empty", "L"},
    {"na", "_empty", "P"},   {"WLL", "_empty", "LR"}, {"pit", "_empty", "P"},
}};

// The main object as a null object with a record of empty values: what a shapefile
// template holds so that readers see its attribute columns.
gis::GisObject& null_template_object() {
  gis::GisObject& obj = main_gis_object();
  gis::gisInitialiseObject(obj);
  obj.is_none = true;
  // The commas separate blank values, far more than the widest 2D template needs (LFCSH has 14
  // columns), so one record text serves every row.
  gis::gis_record_text() = std::string(kEmptyRecordCommas, ',');
  return obj;
}

void finish_template(int& id, gis::GisObject& obj) {
  // Other formats get no object here, so their templates are closed with no more than the open
  // step wrote.
  if (output_settings().gis_output_format == kFormatShapefile) {
    gis::gisWriteObject(id, obj);
    gis::gisWriteRecord(id, obj);
  }
  gis::gisCloseLayer(id);
}

// Opens each template with `open`, gives a shapefile template its null object and empty
// record, and closes it.
template <class Open>
void write_template_set(std::string_view dimension, std::span<const TemplateRow> rows, Open open) {
  core::console_line();
  core::console_line(gis::cat({"Writing empty ", dimension, " GIS files..."}));
  core::console_line();
  gis::GisObject& obj = null_template_object();
  for (const TemplateRow& row : rows) {
    int id = 0;
    // The open step must set id, as finish_template writes to that layer and closes it.
    open(row, id);
    finish_template(id, obj);
  }
  core::console_line(gis::cat({"...Finished writing empty ", dimension, " GIS files."}));
}

}  // namespace

std::string input_layer_file_name(std::string_view code, std::string_view prefix,
                                  std::string_view suffix, std::string_view ext) {
  const std::string_view kind = core::trim_right(code);
  // LFCSH_PTS shares the file code of LFCSH, so the suffix has to tell the files apart:
  // "2d_lfcsh_empty" and "2d_lfcsh_empty_pts".
  const std::string file_code = core::pad(kind == "LFCSH_PTS" ? "LFCSH" : kind, kFileCodeLength);
  const std::string lower = core::str_lower(core::trim_right(file_code));
  std::string_view head = core::trim_right(prefix);
  std::string_view joint = "_";
  if (kind == "RL") {
    // The reference layers belong to no dimension: "...2d" becomes "...0d_rl".
    head = head.size() < 3 ? std::string_view{} : head.substr(0, head.size() - 2);
    joint = "0d_";
  }
  std::string name =
      gis::cat({head, joint, lower, core::trim_right(suffix), core::trim_right(ext)});
  // Longer names are cut from the end, so the extension is the first part to go.
  if (name.size() > kFileNameLength) name.resize(kFileNameLength);
  return name;
}

void write_empty_gis_file(std::string_view code, std::string_view prefix,
                          std::string_view suffix, std::string_view letters,
                          std::string_view ext, int log_unit, int& gis_id) {
  const std::string name = input_layer_file_name(code, prefix, suffix, ext);
  // The schema is global and pending until a header is written, so it must be selected before
  // gisWriteHeader. The code is looked up as given, so LFCSH_PTS keeps its own columns although
  // its file is named after LFCSH.
  select_input_schema(code);
  gis_id = gis::OpenGIS(name, letters, "O ", false);
  gis::gisWriteHeader(gis_id);
}

// The span views a constant table with static storage, so it stays valid for the whole run.
std::span<const TemplateRow> template_rows_2d() { return kRows2d; }
std::span<const TemplateRow> template_rows_1d() { return kRows1d; }

void write_empty_gis_files(int log_unit, std::string_view prefix, std::string_view ext) {
  write_template_set("2D", kRows2d, [&](const TemplateRow& row, int& id) {
    write_empty_gis_file(row.code, prefix, row.suffix, row.letters, ext, log_unit, id);
  });
}

void write_empty_1d_gis_files(std::string_view prefix, std::string_view ext) {
  write_template_set("1D", kRows1d, [&](const TemplateRow& row, int& id) {
    write_files(row.code, prefix, row.suffix, row.letters, ext, 0, id, -1, 0.0, 0.0);
  });
}

}  // namespace kivran::gis_objects
