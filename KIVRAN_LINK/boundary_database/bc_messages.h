#pragma once
// The numbered messages the .kbc readers share (the grid's reader and sizing pass, the
// quadtree's reader): each is composed here once. Where the readers place a message, at which
// level, or whether it stops the run differ by their own rules, the reader says so in the
// call; the words are the same for all.

#include <string>
#include <string_view>
#include <vector>

#include "boundary_database/bc_command_loop.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

inline constexpr const char* kBcDataFault = "ERROR 2019 - Reading 2D BC data while allocating memory.";
inline constexpr const char* kPitCellLimit = "WARNING 2215 - Exceeded limit of 2D cells connected to 1D pit object.";

// ERROR 2835 at (x, y): an object of a geometry its boundary type does not take.
void report_unexpected_geometry(const char* geometry, const std::string& label, double x, double y);

// ERROR 2016 at (x, y): a node's 2D connection of no known kind, `code` as the network shows it.
void report_unrecognised_connection(const std::string& code, double x, double y);
// ERROR 2025 at (x, y) and the end of the run, for an HX object flagged both S and V.
void check_hx_flags(std::string_view flags, double x, double y);
// ERROR 2032 at a cell's centre: a QT line's cell already taken by another object.
void report_contested_qt_cell(double x, double y);
// "ERROR 2041 - Too many <what> tables."
std::string too_many_tables(std::string_view what);
// ERROR (or WARNING) 2043 at a cell: an SX cell given to an outside unit that takes no head.
void report_sx_unit_type(bool error, int level, double x, double y);
// "ERROR 2050 - ..." (or WARNING): an SX link none of whose cells reaches its node's bed.
std::string sx_link_above_bed(bool error);
// "CHECK 2118 - Lowered SX <label> Zpt by <amount><unit> to 1D node bed level." (WARNING at or
// above the reporting threshold), the amount with two decimals.
std::string lowered_sx_zpt(std::string_view label, double amount, bool warning, std::string_view unit);
// ERROR 2212: an SA PIT polygon over no SX pit cell.
void report_no_pit_cells(const std::string& name, double x, double y);
// ERROR 2213 and the end of the run when an SA command names more than one of ALL, PIT,
// TRIGGER and PO; ERROR 2815 and the end of the run for a TRIGGER or PO the rules refuse.
void check_sa_choices(const BcLayerCommand& c, const BcReaderRules& rules);
// "CHECK 2241 - ...": an HQ object of no name or slope takes the .kbc's blank HQ slope.
std::string blank_hq_slope_used(double slope);
// The slope an object of `type` is read with: its own `b`, or the .kbc's `blank_slope` for an
// HQ object that gives no slope (b <= 0) and no name, where the rules take it (or a name, where
// the rules take it for HQ lines that do not take their curve over the whole line, hq_total off).
double bc_object_slope(std::string_view type, double b, std::string_view name, double blank_slope,
                       const BcReaderRules& rules, bool hq_total = true);
// ERROR 2017 at (x, y): a 2d_bc object of no type, under the rules that refuse it; true when
// it was raised.
bool report_untyped_object(std::string_view type, const std::string& name, double x, double y,
                           const BcReaderRules& rules);
// WARNING 2243 for every negative value of an SA rainfall series.
void report_negative_rainfall(const std::vector<real>& values);
// WARNING 2244 for the global rainfall losses that the materials' losses replace.
void report_material_losses(real initial_loss, real continuing_loss, bool us_units);
// WARNING 2462 when an SA command with STREAM names both or neither of ONLY and IGNORE; the
// command is quoted as the reader's rules quote a line.
void report_stream_words(const BcLayerCommand& c, const BcReaderRules& rules);

}  // namespace kivran::boundary_database
