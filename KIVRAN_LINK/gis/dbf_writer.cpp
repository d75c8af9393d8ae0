/*
 * Splits one line of attribute text into values and appends them to the table's unit as a single
 * fixed-width record. dbfdataline does the splitting and the write, while dbf_record_bytes lays
 * out the bytes: one flag byte, then the fields at their table widths. Neither of them touches the
 * file header or counts records.
 */
#include "gis/dbf_writer.h"

#include "core/text.h"
#include "gis/mif_freeform.h"
#include "gis/shp_binary_io.h"

namespace kivran::gis {

namespace {
constexpr std::size_t kFieldBuffer = 256;
}

std::string dbf_record_bytes(const DbfFileGroup& table, const std::vector<std::string>& values) {
  std::string rec(1, ' ');
  for (int k = 1; k <= table.n_fields; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const auto w = static_cast<std::size_t>(std::max(table.width[i], 0));
    // values starts at 0 while the table's arrays start at 1. A value too long for its field loses
    // its tail: 1234 in a width of 3 is written as 123.
    std::string v = i - 1 < values.size() ? values[i - 1] : std::string();
    if (v.size() > w) v.resize(w);
    v = std::string(core::trim_right(v));
    if (table.type[i] == 'C' || table.type[i] == 'c') {
      rec += core::pad(v, w);
    } else {
      rec += core::pad_left(v, w);
    }
  }
  return rec;
}

void dbfdataline(DbfFileGroup& table, std::string_view record_text, bool large) {
  const auto n = static_cast<std::size_t>(std::max(table.n_fields, 0));
  FreeformItems f = freeform_items(record_text, n);
  if (f.malformed) {
    gis_internal_error_message(large ? "[dbfdatalinelarge]" : "[dbfdataline]",
                               core::trim_right(record_text));
  }
  // A field whose value is empty or missing is written blank: values of an earlier record
  // never leak into this one.
  std::vector<std::string> values(n);
  for (std::size_t k = 0; k < n && k < f.items.size(); ++k) {
    if (f.items[k]) {
      values[k] = *f.items[k];
      if (values[k].size() > kFieldBuffer) values[k].resize(kFieldBuffer);
    }
  }
  if (!bin::write_all(table.dbf_unit, dbf_record_bytes(table, values)))
    gis_fatal(large ? "ERROR 0417 - Writing large .dbf record." : "ERROR 0417 - Writing .dbf record.");
}

}  // namespace kivran::gis
