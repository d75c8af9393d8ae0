#pragma once
// A culvert's blockage under the run's blockage matrix: the culvert's category (the
// override, its own blockage text, or the default), the matrix percentage at the run's
// return period, any number given on the culvert added, and the two factors the culvert
// hydraulics apply.

#include <string>
#include <string_view>

#include "kivran/real.h"
#include "network_reader/channel_structures.h"

namespace kivran::network_outputs {

struct CulvertBlockage {
  real open_fraction = real(1);  // (100 - B) / 100
  real factor = real(1);         // open_fraction ^ 1.25
};

// The blockage of the culvert `channel_id` whose pBlockage text is `blockage_text`;
// messages about it are placed at (x, y). An unknown or missing category ends the run.
CulvertBlockage set_culvert_blockage(std::string_view blockage_text, std::string_view channel_id, double x,
                                     double y);

// The open fraction of set_culvert_blockage for a culvert object the network reader reads.
real culvert_open_fraction(const std::string& p_blockage, const network_reader::NwkObject& obj);

// The matrix percentage of category row `category` (from 1) at return period `ari`: the
// first or last column outside the columns' range, linear between them.
double matrix_blockage(int category, double ari);

}  // namespace kivran::network_outputs
