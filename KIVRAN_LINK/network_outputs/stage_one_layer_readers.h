#pragma once
// The 1D layer readers that stage 1 counts with: table links, water-level lines and
// reporting locations. Each is the set-up's own reader run in its counting mode; these
// adapters hand it the command's layer and fold what it found into the stage-1 counts.

#include "network_outputs/process_1d_network.h"

namespace kivran::network_outputs {

void count_table_links(const network_reader::JcfLine& line, StageOneTables& t, network_reader::JoldaCounts& sizes);
void count_wll_layer(const network_reader::JcfLine& line, StageOneTables& t, network_reader::JoldaCounts& sizes);
void count_reporting_locations(const network_reader::JcfLine& line, StageOneTables& t,
                               network_reader::JoldaCounts& sizes);


}  // namespace kivran::network_outputs
