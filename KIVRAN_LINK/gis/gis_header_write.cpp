#include "gis/gis_header_write.h"

#include <ctime>

#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/shp_binary_io.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

namespace {

constexpr int kShpFileCode = 9994;
constexpr int kShpVersion = 1000;
constexpr int kShpHeaderWords = 50;
constexpr double kRunningBoxStart = 9.0e29;

// .dbf field forms of the MapInfo column types; width 0 takes the schema's width.
struct DbfType {
  std::string_view prefix;
  char letter;
  int width;
  int decimals;
};
constexpr DbfType kDbfTypes[] = {
    {"CHAR", 'C', 0, 0},
    {"LOGICAL", 'C', 1, 0},
    {"FLOAT", 'N', 16, 5},
    {"INTEGER", 'N', 8, 0},
    {"DECIMAL", 'N', 0, 0},
};

void write_mif_line(int unit, std::string_view text) {
  core::UnitFile* f = bin::file_of(unit);
  if (!f) gis_internal_error("[mifWriteHeader]");
  f->write_line(core::trim_right(text));
}

}  // namespace

void GisFieldSchema::add(std::string column_name, std::string column_type, int column_width) {
  if (n_fields >= kMaxMifColumns) return;
  ++n_fields;
  name[static_cast<std::size_t>(n_fields)] = std::move(column_name);
  type[static_cast<std::size_t>(n_fields)] = std::move(column_type);
  width[static_cast<std::size_t>(n_fields)] = column_width;
}

GisFieldSchema& gis_field_schema() {
  static GisFieldSchema schema;
  return schema;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { gis_field_schema().reset(); });

int i1u(int& value) {
  if (value < 0 || value > 255) gis_internal_error("[i1u: i4 outside range]");
  if (value > 127) value -= 256;
  return value;
}

int i2u(int& value) {
  if (value < 0 || value > 65535) gis_internal_error("[i2u: i4 outside range]");
  if (value > 32767) value -= 65536;
  return value;
}

void mifWriteHeader(const GisFieldSchema& schema, int mif_unit) {
  write_mif_line(mif_unit, "Version 300");
  write_mif_line(mif_unit, "Charset \"WindowsLatin1\"");
  write_mif_line(mif_unit, "Delimiter \",\"");
  write_mif_line(mif_unit, core::trim(gis_settings().gis_coordsys_line));
  write_mif_line(mif_unit, cat({"Columns ", gis_int_text(schema.n_fields)}));
  for (int k = 1; k <= schema.n_fields; ++k) {
    const auto i = static_cast<std::size_t>(k);
    std::string line = cat({"  ", core::trim(schema.name[i]), " ", core::trim(schema.type[i])});
    if (schema.width[i] > 0) line += cat({"(", gis_int_text(schema.width[i]), ")"});
    write_mif_line(mif_unit, line);
  }
  write_mif_line(mif_unit, "Data");
  write_mif_line(mif_unit, "");
}

void shpWriteHeader(ShpFileGroup& set, int unit) {
  if (unit <= 0 || !bin::file_of(unit)) gis_internal_error("[shpnotopen]");
  set.file_code = kShpFileCode;
  set.file_length = kShpHeaderWords;
  set.version = kShpVersion;
  std::string h;
  bin::put_be32(h, kShpFileCode);
  bin::put_zeros(h, 20);
  bin::put_be32(h, kShpHeaderWords);
  bin::put_le32(h, kShpVersion);
  bin::put_le32(h, set.shape_type);
  for (double v : set.box) bin::put_le64f(h, v);
  bin::put_zeros(h, 32);
  if (!bin::seek(unit, 0) || !bin::write_all(unit, h)) gis_fatal("ERROR 0437 - Writing .shp file header.");
}

namespace {
// Cutting names to ten characters can make two fields alike ("Weight_to_P_Node" and
// "Weight_to_S_Node"); a reader would then see only one of them. A repeated name gets a
// number at its end instead, keeping ten characters.
std::string unique_dbf_name(const std::string& name, const DbfFileGroup& table, int k) {
  auto taken = [&](const std::string& candidate) {
    for (int m = 1; m < k; ++m)
      if (core::iequals(table.name[static_cast<std::size_t>(m)], candidate)) return true;
    return false;
  };
  if (!taken(name)) return name;
  for (int n = 2;; ++n) {
    const std::string suffix = std::to_string(n);
    const std::string candidate = name.substr(0, 10 - suffix.size()) + suffix;
    if (!taken(candidate)) return candidate;
  }
}
}  // namespace

void dbfWriteHeader(const GisFieldSchema& schema, DbfFileGroup& table) {
  if (table.dbf_unit <= 0) return;
  const int unit = table.dbf_unit;
  if (!bin::seek(unit, 0)) gis_fatal("ERROR 0413 - Writing .dbf file header.");
  table.announced_records = schema.record_count;
  const int n = schema.n_fields;
  table.n_fields = n;
  if (n > kMaxDbfFields)
    gis_fatal("ERROR 0411 - Exceeded maximum number of dbf Fields trying to write dbf file.");
  if (n < 1) gis_fatal("ERROR 0319 - No attributes specified when writing .dbf file.");
  int total = 0;
  for (int k = 1; k <= n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    std::string name = core::str_to_identifier(core::str_adjustl_trim(schema.name[i]));
    if (name.size() > 10) name.resize(10);
    table.name[i] = unique_dbf_name(name, table, k);
    const std::string type = core::str_upper(core::str_adjustl_trim(schema.type[i]));
    const DbfType* match = nullptr;
    for (const DbfType& t : kDbfTypes) {
      if (type.rfind(t.prefix, 0) == 0) {
        match = &t;
        break;
      }
    }
    if (!match) gis_internal_error("[Unrecognised DBF field]");
    table.type[i] = match->letter;
    table.width[i] = match->width > 0 ? match->width : schema.width[i];
    table.decimals[i] = match->decimals;
    total += table.width[i];
  }
  table.record_length = total;
  if (total > 65534) gis_internal_error("[dbfTotLen>32767]");

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int year = local.tm_year;  // years since 1900
  int month = local.tm_mon + 1;
  int day = local.tm_mday;
  int header_length = 32 * n + 33;
  int record_length = total + 1;
  std::string h;
  h.push_back(3);
  h.push_back(static_cast<char>(i1u(year)));
  h.push_back(static_cast<char>(i1u(month)));
  h.push_back(static_cast<char>(i1u(day)));
  bin::put_le32(h, table.announced_records);
  bin::put_le16(h, static_cast<std::uint16_t>(i2u(header_length)));
  bin::put_le16(h, static_cast<std::uint16_t>(i2u(record_length)));
  bin::put_zeros(h, 20);
  if (!bin::write_all(unit, h)) gis_fatal("ERROR 0413 - Writing .dbf file header.");
  for (int k = 1; k <= n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (table.width[i] < 1 || table.width[i] > 255)
      gis_fatal(cat({"ERROR 0412 - dbf field length of ", gis_int_text(table.width[i]),
                     " is outside allowable range of 1 to 255 when writing dbf file."}));
    int width = table.width[i];
    int decimals = table.decimals[i];
    std::string d(core::trim_right(table.name[i]));
    d.resize(11, '\0');
    d.push_back(table.type[i]);
    bin::put_zeros(d, 4);
    d.push_back(static_cast<char>(i1u(width)));
    d.push_back(static_cast<char>(i1u(decimals)));
    bin::put_zeros(d, 14);
    if (!bin::write_all(unit, d)) gis_fatal("ERROR 0413 - Writing .dbf file header.");
  }
  if (!bin::write_all(unit, std::string(1, '\r'))) gis_fatal("ERROR 0413 - Writing .dbf file header.");
}

void gisWriteHeader(int id) {
  if (id < 1 || id > kMaxGisLayers) gis_internal_error("gisWriteHeader[gisID=0]");
  GisLayer& layer = gis_layer_table()[id];
  const GisFieldSchema& schema = gis_field_schema();
  if (layer.kind == kKindMapInfo) {
    mifWriteHeader(schema, layer.mif.mif_unit);
  } else if (layer.kind == kKindShapefile) {
    for (int s = 1; s <= kShpSets; ++s) {
      ShpFileGroup& set = layer.shp[static_cast<std::size_t>(s)];
      if (set.shp_unit <= 0) continue;
      if (set.prj_unit > 0) {
        if (core::UnitFile* f = bin::file_of(set.prj_unit))
          f->write_line(core::trim_right(gis_settings().gis_projection_text));
        core::close_unit(set.prj_unit);
      }
      shpWriteHeader(set, set.shp_unit);
      shpWriteHeader(set, set.shx_be_unit);
      set.box = {kRunningBoxStart, kRunningBoxStart, -kRunningBoxStart, -kRunningBoxStart};
      set.next_offset = kShpHeaderWords;
      DbfFileGroup& table = layer.dbf[static_cast<std::size_t>(s)];
      dbfWriteHeader(schema, table);
      table.n_records = 0;
    }
  } else {
    gis_internal_error("[gisWriteHeader]");
  }
}

}  // namespace kivran::gis
