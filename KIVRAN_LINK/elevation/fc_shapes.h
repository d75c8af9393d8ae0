#pragma once
// Flow-constriction and layered flow-constriction shapes: the attributes of each object and
// the values its faces receive.

#include <array>
#include <string>

namespace kivran::elevation {

struct ReaderCall;

// FC_S1 and FC_S2 attributes as read (the second stage uses the type only).
struct FcAttributes {
  double invert = 0, obvert = 0;
  std::string type;  // FC_Type, 8 characters
  double p_blockage = 0, flc_below = 0, flc_above = 0, mannings_n = 0, bc_width = 0;
};

// Layered FC attributes: per layer its level (L1_Obvert, L2_Depth, L3_Depth), blockage and
// form loss.
struct LayeredFcAttributes {
  double invert = 0;
  std::array<double, 3> levels{}, blockage{}, flc{};
};

// The FC type code of an FC_Type text (0 blank, 10 BC, 20 BD, 30 FD; -1 none of these).
int fc_type_code(const std::string& type);
// The layered approach code named by Shape_Options, or -1 when none is named.
int layered_fc_approach(const std::string& options);

void fc_first_stage(ReaderCall& rc, const FcAttributes& a, bool line);
void fc_second_stage(ReaderCall& rc, const FcAttributes& a, bool line);
void layered_fc_object(ReaderCall& rc, const LayeredFcAttributes& a, bool line, int layer_number);

}  // namespace kivran::elevation
