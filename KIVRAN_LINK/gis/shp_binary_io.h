#pragma once
// Byte-level helpers for the shapefile and dBASE files: the published formats mix
// big-endian header words with little-endian contents, so every number is packed or
// unpacked with its byte order stated, through one handle per file.

#include <cstdint>
#include <string>

#include "core/units.h"

namespace kivran::gis::bin {

void put_be32(std::string& buf, std::int32_t v);
void put_le32(std::string& buf, std::int32_t v);
void put_le16(std::string& buf, std::uint16_t v);
void put_le64f(std::string& buf, double v);
void put_zeros(std::string& buf, std::size_t n);

std::int32_t get_be32(const unsigned char* p);
std::int32_t get_le32(const unsigned char* p);
std::uint16_t get_le16(const unsigned char* p);
double get_le64f(const unsigned char* p);

// Result of a read from a file: all bytes, the end of the file, or an error.
enum class ReadStatus { kOk, kEnd, kError };

// The open file behind a unit (nullptr when none).
core::UnitFile* file_of(int unit);
ReadStatus read_exact(int unit, void* data, std::size_t n);
bool write_all(int unit, const std::string& bytes);
bool seek(int unit, std::int64_t byte_offset);
std::int64_t tell(int unit);
// Size of the unit's file in bytes; the position is kept.
std::int64_t size(int unit);

}  // namespace kivran::gis::bin
