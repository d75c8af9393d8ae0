#pragma once
// The one table of plot-output location types: the short code that names per-type files
// and header cells, the readable name of header rows and the plot-control file, and how
// the time-series writer groups the types.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivran::time_step {

inline constexpr std::size_t kPoTypeNameWidth = 20;
// User-defined map quantities sampled at a cell: types 1001 to 2000.
inline constexpr std::int32_t kPoUserFirst = 1001;
inline constexpr std::int32_t kPoUserLast = 2000;

// The short code: two characters, a one-letter code with a trailing blank; "UD" and the
// number of a user-defined type (at least two digits). Blank for an unknown type.
std::string po_type_code(std::int32_t type);
// `prefix` directly followed by the type's name, blank-padded and cut to 20 characters.
std::string po_type_name(std::string_view prefix, std::int32_t type);

// The word that opens a type's plot-control line, its blank included ("2D Point ",
// "2D Line ", "2D Region "); "2D Point " for a type not in the table.
std::string_view po_plot_category(std::int32_t type);
// False for the reporting-location types (18, 38, 56), which get no per-type file and no
// plot-control line.
bool po_type_has_own_output(std::int32_t type);
// The type written together with this one in one per-type file and under one plot-control
// line (10 and 15, 16 and 17, 20 and 26); 0 for none.
std::int32_t po_same_kind(std::int32_t type);
// A location of `type` belongs in the per-type output of `requested`.
bool po_type_matches(std::int32_t type, std::int32_t requested);

}  // namespace kivran::time_step
