/*
 * Packs integers and doubles into byte strings and unpacks them from byte arrays by shifting
 * unsigned values, so the result does not depend on the host's byte order. The remaining functions
 * read, write and position the stdio handle that file_of finds for a unit number, and report a
 * missing handle through their return value. Each handle has one file position, so a read or write
 * carries on where the last call on that unit stopped.
 */
#include "gis/shp_binary_io.h"

#include <cstdio>
#include <cstring>

#include "core/units.h"

namespace kivran::gis::bin {

void put_be32(std::string& buf, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // Highest byte first: 1000 (0x3E8) is appended as 00 00 03 E8, where put_le32 appends E8 03 00
  // 00.
  for (int s = 24; s >= 0; s -= 8) buf.push_back(static_cast<char>((u >> s) & 0xFFu));
}

void put_le32(std::string& buf, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int s = 0; s <= 24; s += 8) buf.push_back(static_cast<char>((u >> s) & 0xFFu));
}

void put_le16(std::string& buf, std::uint16_t v) {
  buf.push_back(static_cast<char>(v & 0xFFu));
  buf.push_back(static_cast<char>((v >> 8) & 0xFFu));
}

void put_le64f(std::string& buf, double v) {
  std::uint64_t u = 0;
  // The bit pattern is copied, not the value converted, so get_le64f gives back exactly the same
  // double.
  std::memcpy(&u, &v, sizeof u);
  for (int s = 0; s <= 56; s += 8) buf.push_back(static_cast<char>((u >> s) & 0xFFu));
}

void put_zeros(std::string& buf, std::size_t n) { buf.append(n, '\0'); }

std::int32_t get_be32(const unsigned char* p) {
  // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a byte of 0x80 or
  // more shifted by 24 would reach the sign bit.
  const std::uint32_t u = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                          (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  return static_cast<std::int32_t>(u);
}

std::int32_t get_le32(const unsigned char* p) {
  const std::uint32_t u = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                          (std::uint32_t{p[1]} << 8) | std::uint32_t{p[0]};
  return static_cast<std::int32_t>(u);
}

std::uint16_t get_le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

double get_le64f(const unsigned char* p) {
  std::uint64_t u = 0;
  // Starts at p[7], the most significant byte, so that p[0] ends in the lowest eight bits.
  for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
  double v = 0.0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

core::UnitFile* file_of(int unit) { return unit > 0 ? core::unit_file(unit) : nullptr; }

ReadStatus read_exact(int unit, void* data, std::size_t n) {
  core::UnitFile* f = file_of(unit);
  if (!f || !f->handle()) return ReadStatus::kError;
  const std::size_t got = std::fread(data, 1, n, f->handle());
  if (got == n) return ReadStatus::kOk;
  // A short count without a stream error means the file ended, even if some of the n bytes were
  // already stored in data.
  return std::ferror(f->handle()) ? ReadStatus::kError : ReadStatus::kEnd;
}

bool write_all(int unit, const std::string& bytes) {
  core::UnitFile* f = file_of(unit);
  if (!f || !f->handle()) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), f->handle()) == bytes.size();
}

bool seek(int unit, std::int64_t byte_offset) {
  core::UnitFile* f = file_of(unit);
  if (!f || !f->handle() || byte_offset < 0) return false;
  return std::fseek(f->handle(), static_cast<long>(byte_offset), SEEK_SET) == 0;
}

std::int64_t tell(int unit) {
  core::UnitFile* f = file_of(unit);
  if (!f || !f->handle()) return -1;
  return std::ftell(f->handle());
}

std::int64_t size(int unit) {
  core::UnitFile* f = file_of(unit);
  if (!f || !f->handle()) return 0;
  // The size is found by moving to the end, so the old position is kept and restored for the next
  // sequential read.
  const long here = std::ftell(f->handle());
  std::fseek(f->handle(), 0, SEEK_END);
  const long end = std::ftell(f->handle());
  std::fseek(f->handle(), here, SEEK_SET);
  return end;
}

}  // namespace kivran::gis::bin
