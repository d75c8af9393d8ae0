#pragma once
// Writing the head of a new layer: the .mif text head up to "Data", or for each shapefile
// set its .prj line, the 100-byte .shp and .shx headers and the .dbf header.

#include <cstdint>
#include <string>
#include <vector>

#include "gis/gis_layer_table.h"

namespace kivran::gis {

// The pending header schema that a caller fills immediately before gisWriteHeader.
struct GisFieldSchema {
  int n_fields = 0;
  std::vector<int> width = std::vector<int>(kMaxMifColumns + 1, 0);             // 1-based
  std::vector<std::string> name = std::vector<std::string>(kMaxMifColumns + 1);  // 1-based
  std::vector<std::string> type = std::vector<std::string>(kMaxMifColumns + 1);  // 1-based
  int record_count = 0;
  void reset() { *this = GisFieldSchema{}; }
  // Appends one column (name, MapInfo type word, width; 0 for none).
  void add(std::string column_name, std::string column_type, int column_width = 0);
};
GisFieldSchema& gis_field_schema();

void gisWriteHeader(int id);
// The MapInfo head for the schema, to the .mif unit.
void mifWriteHeader(const GisFieldSchema& schema, int mif_unit);
// One 100-byte shapefile header (.shp or .shx) for the set, written at the file's start.
void shpWriteHeader(ShpFileGroup& set, int unit);
// Builds the field table of the set from the schema and writes the .dbf header.
void dbfWriteHeader(const GisFieldSchema& schema, DbfFileGroup& table);

// Unsigned 8- and 16-bit quantities held in an int, as signed values with the same low bits.
int i1u(int& value);
int i2u(int& value);

}  // namespace kivran::gis
