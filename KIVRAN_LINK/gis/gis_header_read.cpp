#include "gis/gis_header_read.h"

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/dbf_reader.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_freeform.h"
#include "gis/mif_reader.h"
#include "gis/shp_reader.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

namespace {

// Reads the attribute count after the first seven characters of a Columns line.
bool columns_count(std::string_view line, int& count) {
  if (line.size() <= 7) return false;
  FreeformItems f = freeform_items(line.substr(7), 1);
  std::int64_t v = 0;
  if (f.malformed || f.items.empty() || !f.items[0] || !core::parse_int(*f.items[0], v)) return false;
  count = static_cast<int>(v);
  return true;
}

// Rewinds the .mif and reads lines until one contains "Columns"; false at the end.
bool find_columns(int unit, std::string& line, std::size_t width) {
  core::UnitFile* f = core::unit_file(unit);
  if (!f) return false;
  f->rewind();
  while (mif_read_line(unit, line)) {
    if (line.size() > width) line.resize(width);
    if (core::str_contains_nocase(line, "Columns")) return true;
  }
  return false;
}

// Reads lines until one contains "Data"; the end of the file first is ERROR 0313.
void find_data(int unit, std::size_t width) {
  std::string line;
  while (mif_read_line(unit, line)) {
    if (line.size() > width) line.resize(width);
    if (core::str_contains_nocase(line, "Data")) return;
  }
  gis_fatal("ERROR 0313 - Could not find start of \"Data\" block in .mif file.");
}

// Reads the 100-byte header of a .shp or .shx file and shows it on the console, headed by
// `kind` ("Shapefile" or "ShapefileX").
ShpMainHeader read_shown_header(int unit, std::string_view kind) {
  const ShpMainHeader h = shp_read_main_header(unit);
  core::console_line(cat({kind, " Code: ", gis_int_text(h.file_code), "  Length: ", gis_int_text(h.file_length)}));
  core::console_line(cat({kind, " Version: ", gis_int_text(h.version), "  Type: ", gis_int_text(h.shape_type)}));
  return h;
}

void read_shp_headers(GisLayer& layer) {
  ShpFileGroup& set = layer.shp[1];
  if (set.indexed && set.shx_be_unit > 0) read_shown_header(set.shx_be_unit, "ShapefileX");
  if (set.shp_unit > 0) {
    const ShpMainHeader h = read_shown_header(set.shp_unit, "Shapefile");
    set.file_code = h.file_code;
    set.file_length = h.file_length;
    set.version = h.version;
    set.shape_type = h.shape_type;
    set.box = h.box;
    set.read_position = kShpHeaderBytes;
  }
}

GisLayer& layer_of(int id, std::string_view operation) {
  if (id < 1 || id > kMaxGisLayers) gis_internal_error(cat({operation, "[gisID=0]"}));
  return gis_layer_table()[id];
}

}  // namespace

AttributeDefinition& gis_attribute_definition() {
  static AttributeDefinition def;
  return def;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { gis_attribute_definition() = {}; });

AttributeDefinition split_attribute_definition(std::string_view line, std::size_t name_width) {
  AttributeDefinition d;
  const std::string s = core::str_adjustl_trim(line);
  const std::size_t blank = s.find(' ');
  if (blank == std::string::npos) {
    d.type = s;
  } else {
    d.name = std::string(core::trim(std::string_view(s).substr(0, blank)));
    d.type = std::string(core::trim_right(std::string_view(s).substr(blank + 1)));
  }
  if (d.name.size() > name_width) d.name.resize(name_width);
  if (d.type.size() > 24) d.type.resize(24);
  return d;
}

void gisReadHeader(int id) {
  GisLayer& layer = layer_of(id, "gisReadHeader");
  if (layer.kind == kKindMapInfo) {
    const int unit = layer.mif.mif_unit;
    if (unit <= 0) return;
    std::string line;
    find_columns(unit, line, kMifLineLength);
    int count = 0;
    if (!columns_count(line, count)) gis_fatal("ERROR 0314 - Could not read number of attributes in .mif file");
    if (count < 1) gis_fatal("ERROR 0319 - No attributes specified in .mif file.");
    if (count > kMaxMifColumns)
      gis_fatal("ERROR 0314 - Could not read number of attributes in .mif file",
                cat({"The layer declares ", gis_int_text(count), " columns; at most ",
                     gis_int_text(kMaxMifColumns), " can be read."}));
    layer.mif.n_attributes = count;
    std::string list = cat({gis_int_text(count), " MIF Fields: Name [#/Type]: "});
    for (int k = 1; k <= count; ++k) {
      std::string def;
      if (!mif_read_line(unit, def)) gis_fatal("ERROR 0316 - Could not read attribute definitions in .mif file");
      const AttributeDefinition d = split_attribute_definition(def, 32);
      layer.mif.column_names[static_cast<std::size_t>(k)] = d.name;
      layer.mif.column_types[static_cast<std::size_t>(k)] = d.type;
      list += cat({core::trim(d.name), " [", gis_int_text(k), "/", core::trim(d.type), "]  "});
    }
    gis_console_and_log(list);
    find_data(unit, kMifLineLength);
  } else if (layer.kind == kKindShapefile) {
    read_shp_headers(layer);
    dbf_read_header(layer.dbf[1]);
  } else {
    gis_internal_error("[gisReadHeader]");
  }
}

int gisNumberAttributes(int id) {
  GisLayer& layer = layer_of(id, "gisNumberAttributes");
  if (layer.kind == kKindMapInfo) return layer.mif.n_attributes;
  if (layer.kind == kKindShapefile) return layer.dbf[1].n_fields;
  return 0;
}

int gisNumberRecords(int id) {
  GisLayer& layer = layer_of(id, "gisNumberRecords");
  if (layer.kind == kKindMapInfo) {
    core::UnitFile* f = core::unit_file(layer.mif.mid_unit);
    if (!f) return 0;
    f->rewind();
    int n = 0;
    std::string line;
    while (f->read_line(line)) ++n;
    f->rewind();
    return n;
  }
  if (layer.kind == kKindShapefile) return layer.dbf[1].n_records;
  return 0;
}

void gisGotoBeginningOfData(int id) {
  GisLayer& layer = layer_of(id, "gisGotoBeginningOfData");
  core::console_line(cat({"Rewinding GIS Layer ", gis_int_text(id), "..."}));
  layer.end_of_data = false;
  if (layer.kind == kKindMapInfo) {
    if (core::UnitFile* f = core::unit_file(layer.mif.mif_unit)) {
      f->rewind();
      find_data(layer.mif.mif_unit, 100);
    }
    if (core::UnitFile* f = core::unit_file(layer.mif.mid_unit)) f->rewind();
  } else if (layer.kind == kKindShapefile) {
    read_shp_headers(layer);
    dbf_read_header(layer.dbf[1]);
  } else {
    gis_internal_error("[gisGotoBeginningOfData]");
  }
}

bool gisGotoBeginningOfAttributes(int id, int& count) {
  GisLayer& layer = layer_of(id, "gisGotoBeginningOfAttributes");
  if (layer.kind != kKindMapInfo) gis_internal_error("[gisGotoBeginningOfAttributes]");
  std::string line;
  const bool found = find_columns(layer.mif.mif_unit, line, 100);
  if (columns_count(line, count)) return true;
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = found ? "WARNING 0314 - Problems reading number of attributes in .mif file"
                      : "WARNING 0315 - Problems finding start of attribute definitions in .mif file";
  core::write_message(1);
  core::pause_simulation();
  return false;
}

void gisReadAttributeDefinition(int id) {
  GisLayer& layer = layer_of(id, "gisReadAttributeDefinition");
  if (layer.kind != kKindMapInfo) gis_internal_error("[gisReadAttributeDefinition]");
  std::string line;
  if (!mif_read_line(layer.mif.mif_unit, line))
    gis_fatal("ERROR 0316 - Could not read attribute definitions in .mif file");
  gis_attribute_definition() = split_attribute_definition(line, 256);
}

}  // namespace kivran::gis
