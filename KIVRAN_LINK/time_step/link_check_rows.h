#pragma once
// A cell of one of the four check tables of the exchange with an external scheme, for an
// exchange other than the fixed grid's (the quadtree mesh's): written when the run writes
// the tables, the call is the external scheme's and the node was linked.

#include "time_step/link_flows.h"

namespace kivran::time_step {

void link_check_row(LinkCheckTableId table, bool matched, const LinkNodeCall& call, double value,
                    const LinkSettings& s);

}  // namespace kivran::time_step
