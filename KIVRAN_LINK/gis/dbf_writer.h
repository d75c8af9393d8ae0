#pragma once
// dBASE records: one attribute record text (a .mid line) split into the fields of a
// .dbf and appended as a fixed-width record.

#include <string>
#include <string_view>
#include <vector>

#include "gis/gis_layer_table.h"

namespace kivran::gis {

// Splits the record text into the table's fields and appends one record. `large` only
// changes the texts of the failure messages.
void dbfdataline(DbfFileGroup& table, std::string_view record_text, bool large = false);

// The fixed-width record (deletion flag and fields) for the split values; a field with no
// value is written blank.
std::string dbf_record_bytes(const DbfFileGroup& table,
                             const std::vector<std::string>& values);

}  // namespace kivran::gis
