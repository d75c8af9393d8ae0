#pragma once
// Reading dBASE attribute files: the header with its field descriptors, and one record
// turned into a comma-separated line with text fields in double quotes.

#include <string>

#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"

namespace kivran::gis {

// Reads the header of the table's file and leaves the file at its first record.
void dbf_read_header(DbfFileGroup& table);
// Writes the "DBF file contains" line and the field list.
void dbf_report_fields(const DbfFileGroup& table);

// Reads the next record into `record` (cut at record_length). False for a deleted record
// (blank record) and at the end marker (the layer's end-of-data flag is then set).
bool dbf_read_record(GisLayer& layer, DbfFileGroup& table, const GisObject& obj, std::string& record,
                     std::size_t record_length);

}  // namespace kivran::gis
