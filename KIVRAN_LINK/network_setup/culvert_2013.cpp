// The 2013 scheme's culvert routines reached from the nodal structure terms: the channel's
// barrel with the levels, dimensions and losses of this call.
#include "network_setup/structure_flow_2013.h"
#include "structure_hydraulics/culvert_methods.h"

namespace kivran::network_setup {

void culvert_flow_2013(Culvert2013Call& k) {
  namespace sh = structure_hydraulics;
  sh::CulvertInput in = k.barrel != nullptr ? *k.barrel : sh::CulvertInput{};
  in.level1 = k.H1;
  in.level2 = k.H2;
  in.mid_invert = k.zc;
  in.mid_obvert = k.zt;
  in.width = k.b;
  in.length = k.L;
  in.manning_n = k.n;
  in.type = k.type_code == 2 ? "C" : k.type_code == 3 ? "I" : "R";
  in.barrels = k.barrels;
  in.prev_velocity = k.prev_velocity;
  in.coef = k.coef;
  in.extra_resistance = k.extra_loss;
  sh::CulvertCarry local;
  sh::CulvertCarry& carry = k.carry != nullptr ? *k.carry : local;
  sh::CulvertResult r;
  if (k.blockage_method_b) {
    // The blocked inlet takes the open fraction as a negative shape modifier.
    in.shape_modifier = -k.open_fraction;
    r = sh::culvert_flow_b(in, carry);
  } else {
    r = sh::culvert_flow_a(in, carry);
  }
  k.velocity = r.velocity;
  k.area = r.area;
  k.regime = r.regime;
  k.losses = r.reported;
}

}  // namespace kivran::network_setup
