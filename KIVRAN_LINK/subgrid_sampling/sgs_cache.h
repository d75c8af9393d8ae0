#pragma once
// The sub-grid block of a geometry input's XF cache: the temporary element list written
// after the input's own records, and read back when the sampling settings still match.
//
// Methods A and B, little-endian, no markers: ten 4-byte integers (version 1, approach,
// radius method, zeros); ten reals (sample distance, ZH ratio, frequency limit, grid null
// fraction, the two partial-update fractions, zeros); then per entry p1..p7, zmax, zmean,
// zmedian as reals, ztag as 4-byte integers, zcentre, the two low-point fractions and the
// ADD amount as reals: 40 + 10R + N(14R + 4) bytes. Method C: the two headers (approach 12,
// the sample frequency), the record count (8 bytes), the window offsets and lattice point
// counts, then the lattice sample records.

#include <cstdio>
#include <string_view>

namespace kivran::subgrid_sampling {

inline constexpr int kSgsXfVersion = 1;

// Writes the block at the file's position; failures end the run (ERROR 3521).
void sgs_write_xf(int log_unit, std::FILE* xf, int domain, int count);
// Reads the block: false (WARNING 3522) when it was written under other settings, the
// temporary list then left for the caller to release; a cut or unreadable block ends the
// run (ERROR 3523). `grid_file` names the grid for a READ GRID input, empty for a TIN.
bool sgs_read_xf(int log_unit, std::FILE* xf, int domain, int count, std::string_view grid_file);

}  // namespace kivran::subgrid_sampling
