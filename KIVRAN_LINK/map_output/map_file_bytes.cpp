/*
 * Appends bytes to the file open on a unit and flushes them before returning. A missing file, a
 * short write or a failed flush posts the error with the file's name and ends the run.
 */
#include "map_output/map_file_bytes.h"

#include <cstdio>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/units.h"

namespace kivran::map_output {

std::string map_file_name(int unit) {
  const core::UnitFile* f = core::unit_file(unit);
  return f != nullptr ? f->path() : "unit " + std::to_string(unit);
}

void map_file_not_written(int unit) {
  core::post_message(1, "ERROR 2455 - Could not write map output file.", "File = " + map_file_name(unit));
  core::gis_exits();
}

void write_map_bytes(int unit, const void* data, std::size_t n) {
  core::UnitFile* f = core::unit_file(unit);
  if (f == nullptr || f->handle() == nullptr) map_file_not_written(unit);
  // Flushed at once: a full disc shows only when the buffer goes out.
  if ((n > 0 && std::fwrite(data, 1, n, f->handle()) != n) || std::fflush(f->handle()) != 0 ||
      std::ferror(f->handle()) != 0)
    map_file_not_written(unit);
}

void write_map_record(int unit, const ByteRecord& r) { write_map_bytes(unit, r.bytes().data(), r.size()); }

}  // namespace kivran::map_output
