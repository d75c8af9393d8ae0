#pragma once
// Reading the head of an open layer (the Columns block of a .mif, the .shx/.shp headers and
// the .dbf field descriptors), counting attributes and records, and rewinding a layer.

#include <string>

namespace kivran::gis {

void gisReadHeader(int id);
int gisNumberAttributes(int id);
int gisNumberRecords(int id);
void gisGotoBeginningOfData(int id);
bool gisGotoBeginningOfAttributes(int id, int& count);
void gisReadAttributeDefinition(int id);

// The attribute definition that gisReadAttributeDefinition read last.
struct AttributeDefinition {
  std::string name;  // at most 256 characters
  std::string type;  // at most 24 characters
};
AttributeDefinition& gis_attribute_definition();

// A MapInfo attribute definition line split at its first blank into name and column type.
AttributeDefinition split_attribute_definition(std::string_view line, std::size_t name_width);

}  // namespace kivran::gis
