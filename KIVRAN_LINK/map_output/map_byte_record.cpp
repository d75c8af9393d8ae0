/*
 * Passes a finished record's bytes and length on to write_map_bytes as one write.
 */
#include "map_output/map_byte_record.h"

#include "map_output/gux_dat_file.h"

namespace kivran::map_output {

void write_map_record(int unit, const ByteRecord& r) { write_map_bytes(unit, r.bytes().data(), r.size(), true); }

}  // namespace kivran::map_output
