#pragma once
// The bytes of a GUX .dat map output file, for every writer of one: the engine's map output
// and the morphology module's bed-change file. The file is a little-endian byte stream
// without record markers: 4-byte integers, 4-byte reals, 1-byte flags, blank-padded text.
//
// Every write is checked: a map output file that cannot be written ends the run with
// ERROR 0094 naming the file, rather than leaving a result that looks complete.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kivran::core {

inline constexpr std::size_t kDatNameLength = 40;
inline constexpr std::int32_t kDatStepCard = 200;
inline constexpr std::int32_t kDatEndCard = 210;

// Header: cards 3000; 100, 3; 110, 4; 120, 1; 250, 0; 130 or 140; 170, n_points; 180,
// n_elements; 190 and the name, cut or blank-padded to 40 characters (100 bytes).
void write_dat_header(int unit, bool vector, std::int32_t n_points, std::int32_t n_elements, std::string_view name);
// A time step's head: card 200, the flag byte 1 and the time as a 4-byte real.
void write_dat_step_head(int unit, double time);
// Activity flags (one byte each), and values (4-byte reals; vector pairs x, y point by point).
void write_dat_flags(int unit, std::span<const std::uint8_t> flags);
void write_dat_values(int unit, std::span<const float> values);
// The end card 210.
void write_dat_end(int unit);

// Appends raw bytes to a binary map output unit (the .dat and KMO files), ending the run
// with ERROR 0094 when the unit is not open or the bytes cannot be written; `flush` also
// hands them to the file system, so that a full disk is found at this output time.
void write_map_bytes(int unit, const void* data, std::size_t n, bool flush = false);
// Hands a unit's buffered bytes to the file system, with the same check.
void flush_map_unit(int unit);

}  // namespace kivran::core
