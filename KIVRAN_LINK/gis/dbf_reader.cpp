/*
 * Turns a dBASE attribute table into comma-separated text lines, one record per call.
 * dbf_read_header has to run first: it fills the table's field names, types and widths, checks
 * them against the lengths the file states and leaves the unit at the first record.
 * dbf_read_record then moves forward through the same unit, so a call must consume a whole record
 * for the next flag byte to line up. Failed and short reads go to gis_fatal, with separate error
 * numbers for the header and the records.
 */
#include "gis/dbf_reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/mif_reader.h"
#include "gis/shp_binary_io.h"

namespace kivran::gis {

namespace {

void header_read(int unit, void* data, std::size_t n) {
  const bin::ReadStatus st = bin::read_exact(unit, data, n);
  if (st == bin::ReadStatus::kEnd) gis_fatal("ERROR 0404 - End of .dbf file encountered whilst reading header.");
  if (st != bin::ReadStatus::kOk) gis_fatal("ERROR 0403 - Reading .dbf file header.");
}

void record_read(int unit, void* data, std::size_t n) {
  const bin::ReadStatus st = bin::read_exact(unit, data, n);
  if (st == bin::ReadStatus::kEnd) gis_fatal("ERROR 0408 - End of .dbf file encountered whilst reading record.");
  if (st != bin::ReadStatus::kOk) gis_fatal("ERROR 0407 - Reading .dbf record.");
}

}  // namespace

void dbf_report_fields(const DbfFileGroup& table) {
  std::string line = cat({gis_int_text(table.n_fields), " DBF Fields (Name [#/Type/Length]): "});
  // The field arrays are used from index 1, so k is both the printed number and the subscript: a
  // text field ID of width 10 in first place prints as ID [1/C/10].
  for (int k = 1; k <= table.n_fields; ++k) {
    const auto i = static_cast<std::size_t>(k);
    line += cat({core::trim(table.name[i]), " [", gis_int_text(k), "/", std::string(1, table.type[i]), "/",
                 gis_int_text(table.width[i]), "]  "});
  }
  gis_console_and_log(line);
}

void dbf_read_header(DbfFileGroup& table) {
  const int unit = table.dbf_unit;
  if (unit <= 0) return;
  if (!bin::seek(unit, 0)) gis_fatal("ERROR 0403 - Reading .dbf file header.");
  unsigned char head[32];
  header_read(unit, head, 32);
  table.n_records = bin::get_le32(head + 4);
  const int header_length = bin::get_le16(head + 8);
  const int record_length = bin::get_le16(head + 10);
  core::console_line(cat({"DBF file contains ", gis_int_text(table.n_records), " records."}));
  table.n_fields = 0;
  table.record_length = 0;
  for (;;) {
    unsigned char first = 0;
    // Read alone because 0x0D in this position ends the descriptor list; otherwise the remaining
    // 31 bytes of a 32-byte descriptor follow. Offsets into d are therefore one less than in the
    // descriptor: the type at byte 11 is d[10], the width at byte 16 is d[15].
    header_read(unit, &first, 1);
    if (first == 0x0D) break;
    unsigned char d[31];
    header_read(unit, d, 31);
    ++table.n_fields;
    if (table.n_fields > kMaxDbfFields) gis_fatal("ERROR 0401 - Exceeded maximum number of dbf Fields.");
    const auto i = static_cast<std::size_t>(table.n_fields);
    std::string raw(1, static_cast<char>(first));
    raw.append(reinterpret_cast<const char*>(d), 10);
    table.name[i] = core::str_to_identifier(raw);
    table.type[i] = static_cast<char>(d[10]);
    const int width = d[15];
    if (width < 1 || width > 255)
      gis_fatal(cat({"ERROR 0402 - dbf field length of ", gis_int_text(width),
                     " is outside allowable range of 1 to 255."}));
    table.width[i] = width;
    table.decimals[i] = d[16];
    table.record_length += width;
  }
  if (table.n_fields < 1) gis_fatal("ERROR 0319 - No attributes specified in .dbf file.");
  // The lengths stated in the header must agree with the field descriptors, or every
  // record would be read out of step.
  const int descriptors_end = 32 * table.n_fields + 33;
  if (header_length < descriptors_end)
    gis_fatal("ERROR 0403 - Reading .dbf file header.",
              cat({"Header length of ", gis_int_text(header_length), " is shorter than its ",
                   gis_int_text(table.n_fields), " field descriptors (", gis_int_text(descriptors_end), ")."}));
  // The added byte is the deletion flag: widths 10, 5 and 8 need a stated length of 24.
  if (record_length != table.record_length + 1)
    gis_fatal("ERROR 0403 - Reading .dbf file header.",
              cat({"Record length of ", gis_int_text(record_length), " does not match the field widths (",
                   gis_int_text(table.record_length + 1), ")."}));
  // A header may be longer than its descriptors; when the lengths agree the unit already stands at
  // the first record.
  if (header_length > descriptors_end && !bin::seek(unit, header_length))
    gis_fatal("ERROR 0403 - Reading .dbf file header.");
  table.n_read = 0;
  dbf_report_fields(table);
}

bool dbf_read_record(GisLayer& layer, DbfFileGroup& table, const GisObject& obj, std::string& record,
                     std::size_t record_length) {
  record.clear();
  const int unit = table.dbf_unit;
  unsigned char flag = 0;
  record_read(unit, &flag, 1);
  // The fields of a deleted record are still read, to bring the unit to the next flag byte. This
  // return leaves end_of_data as it was, which sets it apart from the end marker below.
  if (flag == '*') {
    std::vector<char> skip(static_cast<std::size_t>(table.record_length));
    if (!skip.empty()) record_read(unit, skip.data(), skip.size());
    return false;
  }
  if (flag == 0x1A) {
    if (table.n_read != table.n_records) {
      core::MessageRecord& rec = core::message_record();
      rec.line(1) = "WARNING 0405 - Insufficient number of records found in .dbf file.  File maybe corrupt.";
      rec.line(2) = cat({"               Found ", gis_int_text(table.n_read), ", expecting ",
                         gis_int_text(table.n_records), "."});
      core::write_message(1);
    }
    layer.end_of_data = true;
    return false;
  }
  if (flag != ' ' && flag != 0) {
    gis_fatal("ERROR 0406 - Unrecognised record identifier found in .dbf file.",
              cat({"Character = ", std::string(1, static_cast<char>(flag)), " [", gis_int_text(flag), "]"}),
              "Data line thus far = ");
  }
  ++table.n_read;
  std::string value;
  for (int k = 1; k <= table.n_fields; ++k) {
    const auto i = static_cast<std::size_t>(k);
    value.assign(static_cast<std::size_t>(table.width[i]), ' ');
    record_read(unit, value.data(), value.size());
    if (k > 1) record += ",";
    if (table.type[i] == 'C' || table.type[i] == 'c') {
      // A double quote inside the text would close the quoted field early in the output line.
      std::replace(value.begin(), value.end(), '"', ' ');
      record += cat({"\"", core::trim_right(value), "\""});
    } else {
      const std::string_view v = core::trim_right(value);
      const std::string_view t = core::trim_left(v);
      // Blank, starred and non-numeric values become 0, so the column keeps a number in its place:
      // both "****" and "    " give 0.
      if ((!t.empty() && t[0] == '*') || core::count_numbers_in_text(v) <= 0) {
        record += "0";
      } else {
        record += v;
      }
    }
  }
  (void)obj;
  if (record.size() > record_length) record.resize(record_length);
  // Covers a file that stops without the 0x1A marker; the next call would otherwise fail on its
  // flag byte.
  if (unit_at_end(unit)) layer.end_of_data = true;
  return true;
}

}  // namespace kivran::gis
