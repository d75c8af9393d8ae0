#include "core/gux_dat_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/units.h"

namespace kivran::core {
namespace {

[[noreturn]] void write_failed(int unit, const UnitFile* file, int error) {
  const std::string where = file != nullptr ? file->path() : "on unit " + std::to_string(unit);
  post_message(1, "ERROR 0094 - Unable to write the map output file " + where,
               error != 0 ? std::string(std::strerror(error)) : std::string("The file is not open."));
  gis_exits();
}

void put_i4(std::string& out, std::int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);  // little-endian on every machine the engine runs on
  out.append(b, 4);
}

}  // namespace

void write_map_bytes(int unit, const void* data, std::size_t n, bool flush) {
  UnitFile* file = unit_file(unit);
  if (file == nullptr || file->handle() == nullptr) write_failed(unit, file, 0);
  errno = 0;
  if (n > 0 && std::fwrite(data, 1, n, file->handle()) != n) write_failed(unit, file, errno != 0 ? errno : EIO);
  if (flush) flush_map_unit(unit);
}

void flush_map_unit(int unit) {
  UnitFile* file = unit_file(unit);
  if (file == nullptr || file->handle() == nullptr) write_failed(unit, file, 0);
  errno = 0;
  if (std::fflush(file->handle()) != 0 || std::ferror(file->handle()) != 0)
    write_failed(unit, file, errno != 0 ? errno : EIO);
}

void write_dat_header(int unit, bool vector, std::int32_t n_points, std::int32_t n_elements, std::string_view name) {
  std::string out;
  for (std::int32_t v : {3000, 100, 3, 110, 4, 120, 1, 250, 0, vector ? 140 : 130, 170, n_points, 180, n_elements, 190})
    put_i4(out, v);
  std::string text(name.substr(0, std::min(name.size(), kDatNameLength)));
  text.resize(kDatNameLength, ' ');
  out += text;
  write_map_bytes(unit, out.data(), out.size(), true);
}

void write_dat_step_head(int unit, double time) {
  std::string out;
  put_i4(out, kDatStepCard);
  out += '\1';
  const float t = static_cast<float>(time);
  char b[4];
  std::memcpy(b, &t, 4);
  out.append(b, 4);
  write_map_bytes(unit, out.data(), out.size());
}

void write_dat_flags(int unit, std::span<const std::uint8_t> flags) {
  write_map_bytes(unit, flags.data(), flags.size());
}

void write_dat_values(int unit, std::span<const float> values) {
  write_map_bytes(unit, values.data(), values.size() * sizeof(float), true);
}

void write_dat_end(int unit) {
  std::string out;
  put_i4(out, kDatEndCard);
  write_map_bytes(unit, out.data(), out.size(), true);
}

}  // namespace kivran::core
