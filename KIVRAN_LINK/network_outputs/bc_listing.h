#pragma once
// The 1D boundary conditions listed in the text results file: the head section (fixed and
// tidal heads, head against time and against flow) and the inflow section (fixed inflows,
// hydrographs, flow against head), one table per boundary, each checked for an independent
// variable that rises strictly.

#include <cstdint>
#include <string>
#include <string_view>

#include "boundary_database/bc_1d_tables.h"
#include "network_reader/network_tables.h"

namespace kivran::network_outputs {

// Lists every boundary to `jof_unit` (0: nothing is written, the tables are still checked)
// under the 80-character `title`; `error` is cleared, then raised by any ERROR 1020.
void list_1d_boundaries(boundary_database::Bc1dTables& bcs, network_reader::Network1d& net, std::string_view title,
                        int jof_unit, bool& error);

struct BcTableLabels {
  std::string_view x, kind, y;  // 8 characters each
};
// One group of tables: numbered after `listed_before` boundaries of its section; mode 1 for
// the head groups, 2 for the inflow groups.
void list_bc_tables(boundary_database::Bc1dTable& group, std::int32_t count, std::int32_t listed_before,
                    network_reader::Network1d& net, const BcTableLabels& labels, int mode, int jof_unit, bool& error);

}  // namespace kivran::network_outputs
