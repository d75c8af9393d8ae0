// The table of 1D structures, culverts: each case one steady model of tests/models/
// structure_table (an inflow node, one culvert, a tail node) on every scheme that takes a 1D
// network, held against the culvert formulas by hand at the run's own heads.
//
// The barrels are 20 m long with Manning's n 0.015 (boxes) or 0.013 (pipes); the nodes have
// 100 m2 of storage besides. By hand (g = 9.81, the network's Manning factor 1):
// - full barrel, outlet submerged (F): V = Q / A_full (B D for a box, 0.785 D2 for a pipe),
//   H1 = H2 + V2 ((Ke + Kx) / 2g + L n2 / R^1.333 + Kf / 2g), R = B D / (2B + 2D) or D / 4, Kf
//   the Form_Loss attribute, Ke the entry and Kx the exit loss;
// - inlet control, unsubmerged box (A): Q = 0.6666 Cw H B sqrt(2 g H / 3), H the upstream head
//   over the upstream invert, Cw the width contraction (0.9 when blank);
// - inlet control, unsubmerged pipe (A): Q = 0.48 K0 s^0.05 x^1.9 (x = H/D <= 0.8) or
//   0.44 K0 s^0.05 x^1.5, K0 = D^2.5 sqrt(g), s = max(|S0|, 0.2) / 0.4;
// - inlet control, submerged box (B): Q = B D Ch sqrt(2 g (H - D Ch)), Ch the height
//   contraction (0.6 when blank); with the outlet drowned too (L) the same;
// - full barrel, outlet free (E): H1 = z_us + D + V2 ((1 + Ke) / 2g + L n2 / R^1.333);
// - no water over either invert (G): no flow;
// - a blocked barrel: the open fraction f of the width (a box) or of the area (a pipe, its
//   diameter sqrt(f) D) in every formula;
// - an irregular barrel (I) of the same box given as its height-width table: its full area
//   A(n) and R = A(n) / (P(n) + W(n)), the last row's area, perimeter and width;
// - part full under outlet control with the tailwater governing (D), a box: the inlet depth
//   ya = H - (1 + Ke) vi2 / 2g (vi the inlet velocity, Q / (B ya) once steady), the outlet
//   depth yb = Hd - e vo2 / 2g (e = 1 - Kx), Y = max(ya, 0.67 H, yb), the mid depth
//   ym = (Y + yb) / 2; K = Ke (Am / Ain)2 + Kx (Am / Aout)2 and
//   Q = Am sqrt((H - Hd) / (K / 2g + L n2 / Rm^1.333)), Rm = Am / (2 ym + B), solved for its
//   steady inlet and outlet velocities.
// - part full under outlet control with a free outlet at its critical depth (C), a box on a
//   mild slope S0: with H the upstream head, Hs = H + S0 L the head over the outlet invert,
//   and the inlet, mid and outlet velocities vi, v, vo of the last pass, the outlet's critical
//   depth y2 = 0.6667 (max(H - Ke vi2 / 2g, 2H / 3) - L n2 v2 / R3^1.333), the inlet depth
//   y1 = min(max(H - (1 + Ke) vi2 / 2g, 0.67 H), 0.9999 D), y3 = (y1 + y2) / 2, and
//   v = sqrt((Hs - y2) / (K' / 2g + L n2 / R3^1.333)), K' = (A3 / A2)2 + Ke (A3 / A1)2,
//   R3 = A3 / (2 y3 + B); solved for its steady velocities. On an adverse slope (S0 < 0) the
//   critical depth takes S0 L inside its bracket as well and the regime is J, or H when the
//   inlet stands full.
// The loss file shows a culvert's entry, additional (Kf) and exit coefficients while its regime
// is one of C, D, E, F, H, J, and zeros under inlet control.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

Channel box(double width, double height, double us, double ds) {
  Channel c = channel_of("CUL", "R", 20, 0.015, us, ds);
  c.width = width;
  c.height = height;
  return c;
}
Channel pipe(double diameter, double us, double ds) {
  Channel c = channel_of("CUL", "C", 20, 0.013, us, ds);
  c.width = diameter;
  return c;
}

// Full barrel, submerged outlet: the upstream level.
double full_level(double H2, double Q, double area, double R, double L, double n, double ke, double kx, double kf) {
  const double V = Q / area;
  return H2 + V * V * ((ke + kx) / (2 * g) + L * n * n / std::pow(R, 1.333) + kf / (2 * g));
}

// A culvert case: its regime, its three loss cells and its figures by hand.
Case culvert(const std::string& name, const Model& m, const std::string& regime, const std::vector<std::string>& losses,
             std::function<std::vector<Expect>(const StructureRun&)> by_hand) {
  Case c{name, m, {"CUL"}, {{"CUL", regime}}, {}, std::move(by_hand)};
  const char* columns[] = {"Entry LC CUL", "Additional LC CUL", "Exit LC CUL"};
  for (std::size_t k = 0; k < 3; ++k) c.losses[columns[k]] = losses[k];
  return c;
}

// Tolerances: a level by hand within 0.0002 m, twice the last printed digit of the two levels
// it comes from; a flow by hand, against the inflow that a steady run passes, within the
// tolerance of flow_tolerance (the printed heads' and flow's last digits).
std::vector<Expect> level_by_hand(const StructureRun& r, double by_hand) {
  return {{"the upstream level", by_hand, r.level("N1"), 0.0002}, {"the flow", r.model_inflow, r.flow("CUL"), 0.001}};
}
std::vector<Expect> flow_by_hand(const StructureRun& r, const Formula& f) { return at_heads(r, "CUL", f); }

Case full_box(const std::string& name, double Q, double kf) {
  Channel c = box(1.2, 0.8, 10.0, 10.0);
  c.form_loss = kf;
  c.entry_loss = 0.5;
  c.exit_loss = 1.0;
  return culvert(name, one_structure(c, Q, 11.0, 9.5), "F", {"0.50", kf > 0 ? "1.00" : "0.00", "1.00"},
                 [Q, kf](const StructureRun& r) {
                   return level_by_hand(r, full_level(r.level("N2"), Q, 1.2 * 0.8, 0.96 / 4.0, 20, 0.015, 0.5, 1.0, kf));
                 });
}

Case full_pipe(const std::string& name, double Q, double kf) {
  Channel c = pipe(0.6, 10.0, 10.0);
  c.form_loss = kf;
  return culvert(name, one_structure(c, Q, 11.0, 9.5), "F", {"0.00", kf > 0 ? "1.00" : "0.00", "0.00"},
                 [Q, kf](const StructureRun& r) {
                   return level_by_hand(r, full_level(r.level("N2"), Q, 0.785 * 0.36, 0.15, 20, 0.013, 0.0, 0.0, kf));
                 });
}

// A barrel of height D and friction factor fl = L n2 (entry loss 0.5, exit loss 1.0) part
// full under its tailwater (D) at the head H and the tail's Hd over its inverts: the fixed
// point of its inlet and outlet velocities, with its area and wetted perimeter at a depth.
double part_full_tailwater(double H, double Hd, double D, double fl, const std::function<double(double)>& area,
                           const std::function<double(double)>& perimeter) {
  const double ke = 0.5, kx = 1.0, e = 1 - kx;
  double vi = 0, vo = 0, q = 0;
  for (int k = 0; k < 200; ++k) {
    const double ya = std::max(H - (1 + ke) * vi * vi / (2 * g), 0.001);
    const double yb = Hd - e * vo * vo / (2 * g);
    const double Y = std::max({ya, 0.67 * H, yb});
    const double ym = (Y + yb) / 2, ai = area(std::min(Y, 0.9999 * D)), am = area(ym), ao = area(yb);
    const double K = ke * (am / ai) * (am / ai) + kx * (am / ao) * (am / ao);
    q = am * std::sqrt((H - Hd) / (K / (2 * g) + fl / std::pow(am / perimeter(ym), 1.333)));
    vi = q / ai;
    vo = q / ao;
  }
  return q;
}

// A box of 1.2 m by 0.8 m, 20 m at n 0.015 on the slope S0, entry loss 0.5, part full with
// its outlet at critical depth: the flow and mid area at the head H, the fixed point of the
// outlet search.
std::pair<double, double> critical_outlet(double H, double S0) {
  const double B = 1.2, D = 0.8, ke = 0.5, L = 20, fl = L * 0.015 * 0.015, Hs = H + S0 * L;
  double vi = 0, v = 0, q = 0, a3 = 0, y2 = 0.4444 * H;
  for (int k = 0; k < 500; ++k) {
    const double y1 = std::min(std::max(H - (1 + ke) * vi * vi / (2 * g), 0.67 * H), 0.9999 * D);
    const double y3p = std::min((y1 + y2) / 2, 0.9999 * D), r3p = B * y3p / (2 * y3p + B);
    y2 = std::max(0.6667 * (std::max(H - ke * vi * vi / (2 * g), 2 * H / 3) + std::min(S0, 0.0) * L -
                            fl / std::pow(r3p, 1.333) * v * v),
                  1e-6);
    const double y3 = std::min((y1 + y2) / 2, 0.9999 * D);
    const double a1 = B * y1, a2 = B * y2, r3 = B * y3 / (2 * y3 + B);
    a3 = B * y3;
    const double K = (a3 / a2) * (a3 / a2) + ke * (a3 / a1) * (a3 / a1);
    v = 0.5 * (v + std::sqrt((Hs - y2) / (K / (2 * g) + fl / std::pow(r3, 1.333))));  // damped
    q = a3 * v;
    vi = q / a1;
  }
  return {q, a3};
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    // The form loss on a full box and a full pipe, at two flows each.
    v.push_back(full_box("BoxFullNoFormLoss", 0.6, 0.0));
    v.push_back(full_box("BoxFullFormLossLow", 0.6, 1.0));
    v.push_back(full_box("BoxFullFormLossHigh", 1.2, 1.0));
    // The same under the other two structure routines: the culvert routine of method F and
    // the original routine.
    for (const auto& [name, option] :
         {std::pair<const char*, const char*>{"BoxFullFormLossMethodF", "Culvert Flow == Method F"},
          {"BoxFullFormLossOriginal", "Structure Routine == ORIGINAL"}}) {
      Case c = full_box(name, 0.6, 1.0);
      c.model.jcf.push_back(option);
      v.push_back(c);
    }
    v.push_back(full_pipe("PipeFullFormLossLow", 0.2, 1.0));
    v.push_back(full_pipe("PipeFullFormLossHigh", 0.4, 1.0));
    // A steep box running free: its inlet governs, unsubmerged, with the blank width
    // contraction 0.9; no losses are shown under inlet control.
    v.push_back(culvert("BoxInletUnsubmerged", one_structure(box(1.2, 0.8, 10.0, 9.8), 0.6, 9.0, 8.9), "A",
                        {"0.00", "0.00", "0.00"}, [](const StructureRun& r) {
                          return flow_by_hand(r, [](double h1, double) {
                            const double H = h1 - 10.0;
                            return 0.6666 * 0.9 * H * 1.2 * std::sqrt(2 * g * H / 3);
                          });
                        }));
    v.push_back(culvert("PipeInletUnsubmerged", one_structure(pipe(0.6, 10.0, 9.8), 0.15, 9.0, 8.9), "A",
                        {"0.00", "0.00", "0.00"}, [](const StructureRun& r) {
                          return flow_by_hand(r, [](double h1, double) {
                            const double D = 0.6, x = (h1 - 10.0) / D, K0 = std::pow(D, 2.5) * std::sqrt(g);
                            const double s = std::pow(std::max(0.01, 0.2) / 0.4, 0.05);
                            return (x <= 0.8 ? 0.48 * std::pow(x, 1.9) : 0.44 * std::pow(x, 1.5)) * K0 * s;
                          });
                        }));
    // The box's inlet drowned by the head the flow needs: orifice flow through the height
    // contraction 0.6 (blank) of the opening.
    v.push_back(culvert("BoxInletSubmerged", one_structure(box(1.2, 0.8, 10.0, 9.0), 2.0, 8.5, 8.4), "B",
                        {"0.00", "0.00", "0.00"}, [](const StructureRun& r) {
                          return flow_by_hand(r, [](double h1, double) {
                            const double H = h1 - 10.0, c = 0.6 * 0.8;
                            return 1.2 * c * std::sqrt(2 * g * (H - c));
                          });
                        }));
    // The pipe's inlet drowned (x = H / D past 1.05 + 0.142 Qu / K0): the orifice flow
    // 0.674 sqrt(x) sqrt(g D^5), below the unsubmerged capacity that caps it. Its node fills
    // over 1.1 m: the run takes an hour to settle.
    const auto longer = [](Model m) {
      m.end_hours = 1.0;
      return m;
    };
    v.push_back(culvert("PipeInletSubmerged", longer(one_structure(pipe(0.6, 10.0, 9.0), 0.8, 8.5, 8.4)), "B",
                        {"0.00", "0.00", "0.00"}, [](const StructureRun& r) {
                          return flow_by_hand(r, [](double h1, double) {
                            const double D = 0.6, x = (h1 - 10.0) / D, K0 = std::pow(D, 2.5) * std::sqrt(g);
                            const double qu = (x <= 0.8 ? 0.48 * std::pow(x, 1.9) : 0.44 * std::pow(x, 1.5)) * K0 *
                                              std::pow(std::max(0.05, 0.2) / 0.4, 0.05);
                            return std::min(qu, 0.674 * std::sqrt(x) * std::sqrt(g * std::pow(D, 5)));
                          });
                        }));
    {
      // A level pipe with a free outlet and its inlet drowned: full from the inlet.
      Channel p = pipe(0.6, 10.0, 10.0);
      p.entry_loss = 0.5;
      p.exit_loss = 1.0;
      v.push_back(culvert("PipeFullFreeOutlet", longer(one_structure(p, 0.4, 9.5, 9.0)), "E", {"0.50", "0.00", "1.00"},
                          [](const StructureRun& r) {
                            const double V = 0.4 / (0.785 * 0.36);
                            return level_by_hand(r, 10.6 + V * V * (1.5 / (2 * g) + 20 * 0.013 * 0.013 / std::pow(0.15, 1.333)));
                          }));
    }
    {
      // A level box with a free outlet and its inlet drowned: full from the inlet.
      Channel c = box(1.2, 0.8, 10.0, 10.0);
      c.entry_loss = 0.5;
      c.exit_loss = 1.0;
      v.push_back(culvert("BoxFullFreeOutlet", one_structure(c, 2.0, 9.5, 9.0), "E", {"0.50", "0.00", "1.00"},
                          [](const StructureRun& r) {
                            const double V = 2.0 / 0.96;
                            return level_by_hand(r, 10.8 + V * V * (1.5 / (2 * g) + 20 * 0.015 * 0.015 / std::pow(0.24, 1.333)));
                          }));
      // The same box falling 1 m, its outlet drowned and its inlet orifice the smaller flow:
      // inlet control with the outlet submerged.
      c.ds_invert = 9.0;
      v.push_back(culvert("BoxInletOutletDrowned", one_structure(c, 2.0, 9.9, 8.5), "L", {"0.00", "0.00", "0.00"},
                          [](const StructureRun& r) {
                            return flow_by_hand(r, [](double h1, double) {
                              const double H = h1 - 10.0, o = 0.6 * 0.8;
                              return 1.2 * o * std::sqrt(2 * g * (H - o));
                            });
                          }));
    }
    {
      // The same falling box at half the flow, its outlet drowned and its inlet unsubmerged:
      // inlet control (A). The letter of inlet control under a drowned outlet (K) comes only
      // over a barrel that counts full, and it never does here: the inlet velocity that inlet
      // control sets takes the inlet depth estimate to 2H/3 below the barrel's height while
      // the head stays under 1.2 D.
      Channel c = box(1.2, 0.8, 10.0, 9.0);
      c.entry_loss = 0.5;
      c.exit_loss = 1.0;
      v.push_back(culvert("BoxInletUnsubmergedOutletDrowned", one_structure(c, 1.0, 9.9, 8.5), "A",
                          {"0.00", "0.00", "0.00"}, [](const StructureRun& r) {
                            return flow_by_hand(r, [](double h1, double) {
                              const double H = h1 - 10.0;
                              return 0.6666 * 0.9 * H * 1.2 * std::sqrt(2 * g * H / 3);
                            });
                          }));
    }
    {
      // No inflow and the tail below the inverts: a dry culvert.
      Case c = culvert("BoxDry", one_structure(box(1.2, 0.8, 10.0, 10.0), 0.0, 9.5, 9.0), "G", {"0.00", "0.00", "0.00"},
                       [](const StructureRun& r) {
                         return std::vector<Expect>{{"the flow", 0.0, r.flow("CUL"), 0.0005}};
                       });
      v.push_back(c);
    }
    {
      // Half the box blocked: a box 0.6 m wide in every formula.
      Channel c = box(1.2, 0.8, 10.0, 10.0);
      c.blockage = "50";
      c.entry_loss = 0.5;
      c.exit_loss = 1.0;
      v.push_back(culvert("BoxFullHalfBlocked", one_structure(c, 0.6, 11.0, 9.5), "F", {"0.50", "0.00", "1.00"},
                          [](const StructureRun& r) {
                            return level_by_hand(r, full_level(r.level("N2"), 0.6, 0.48, 0.48 / 2.8, 20, 0.015, 0.5, 1.0, 0));
                          }));
      // Half the pipe blocked: a pipe of diameter sqrt(0.5) 0.6.
      Channel p = pipe(0.6, 10.0, 10.0);
      p.blockage = "50";
      const double d = std::sqrt(0.5) * 0.6;
      v.push_back(culvert("PipeFullHalfBlocked", one_structure(p, 0.2, 11.0, 9.5), "F", {"0.00", "0.00", "0.00"},
                          [d](const StructureRun& r) {
                            return level_by_hand(r, full_level(r.level("N2"), 0.2, 0.785 * d * d, d / 4, 20, 0.013, 0, 0, 0));
                          }));
    }
    {
      // A level box part full, its tail 0.2 m over its outlet invert.
      Channel c = box(1.2, 0.8, 10.0, 10.0);
      c.entry_loss = 0.5;
      c.exit_loss = 1.0;
      v.push_back(culvert("BoxPartFullTailwater", one_structure(c, 0.3, 10.2, 9.5), "D", {"0.50", "0.00", "1.00"},
                          [](const StructureRun& r) {
                            return flow_by_hand(r, [](double h1, double h2) {
                              return part_full_tailwater(
                                  h1 - 10.0, h2 - 10.0, 0.8, 20 * 0.015 * 0.015, [](double y) { return 1.2 * y; },
                                  [](double y) { return 2 * y + 1.2; });
                            });
                          }));
    }
    {
      // The same part-full barrel under its tailwater as a 0.6 m pipe: the segment areas at
      // the three depths and the mid section's wetted perimeter t D, t = acos((D - 2 ym) / D).
      Channel p = pipe(0.6, 10.0, 10.0);
      p.entry_loss = 0.5;
      p.exit_loss = 1.0;
      v.push_back(culvert("PipePartFullTailwater", one_structure(p, 0.1, 10.4, 9.5), "D", {"0.50", "0.00", "1.00"},
                          [](const StructureRun& r) {
                            return flow_by_hand(r, [](double h1, double h2) {
                              return part_full_tailwater(
                                  h1 - 10.0, h2 - 10.0, 0.6, 20 * 0.013 * 0.013,
                                  [](double y) { return segment_area(0.6, y); },
                                  [](double y) { return std::acos((0.6 - 2 * y) / 0.6) * 0.6; });
                            });
                          }));
    }
    // A box part full to a free outlet at its critical depth: on a slope of 0.0025 (C), on an
    // adverse slope of the same (J), and that one with its inlet drowned (H).
    for (const auto& [name, ds, q, regime] :
         {std::tuple<const char*, double, double, const char*>{"BoxPartFullCriticalOutlet", 9.95, 0.5, "C"},
          {"BoxAdverseCriticalOutlet", 10.05, 0.5, "J"},
          {"BoxAdverseInletDrowned", 10.05, 1.5, "H"}}) {
      Channel c = box(1.2, 0.8, 10.0, ds);
      c.entry_loss = 0.5;
      c.exit_loss = 1.0;
      const double s0 = (10.0 - ds) / 20;
      v.push_back(culvert(name, one_structure(c, q, 9.0, 8.9), regime, {"0.50", "0.00", "1.00"},
                          [s0](const StructureRun& r) {
                            // The run's search of the outlet depth stops once two passes differ
                            // by under 0.01 m/s: its flow lies within 0.01 A3 of the converged one.
                            const Formula f = [s0](double h1, double) { return critical_outlet(h1 - 10.0, s0).first; };
                            std::vector<Expect> e = flow_by_hand(r, f);
                            e[0].tolerance += 0.01 * critical_outlet(r.level("N1") - 10.0, s0).second;
                            return e;
                          }));
    }
    {
      // An irregular barrel: the 1.2 m by 0.8 m box as its height-width table.
      Channel c = channel_of("CUL", "I", 20, 0.015, 10.0, 10.0);
      c.entry_loss = 0.5;
      c.exit_loss = 1.0;
      Model m = one_structure(c, 0.6, 11.0, 9.5);
      link_section(m, "hw_barrel.csv", "H,W\n10.0,1.2\n10.8,1.2\n", "HW");
      v.push_back(culvert("IrregularFull", m, "F", {"0.50", "0.00", "1.00"}, [](const StructureRun& r) {
        return level_by_hand(r, full_level(r.level("N2"), 0.6, 0.96, 0.96 / (2.8 + 1.2), 20, 0.015, 0.5, 1.0, 0));
      }));
    }
    {
      // The irregular barrel steep and free: its inlet governs, unsubmerged, the weir area the
      // width contraction 0.9 (blank) times the table's area at 0.6666 H. The table's area
      // column, worked out from its widths, starts at 0.001 m2 on its first row and adds the
      // trapezoids of the width: 0.001 + 1.2 y.
      Channel c = channel_of("CUL", "I", 20, 0.015, 10.0, 9.8);
      Model m = one_structure(c, 0.6, 9.0, 8.9);
      link_section(m, "hw_barrel.csv", "H,W\n10.0,1.2\n10.8,1.2\n", "HW");
      v.push_back(culvert("IrregularInletUnsubmerged", m, "A", {"0.00", "0.00", "0.00"}, [](const StructureRun& r) {
        return flow_by_hand(r, [](double h1, double) {
          const double H = h1 - 10.0;
          return 0.9 * (0.001 + 1.2 * 0.6666 * H) * std::sqrt(2 * g * H / 3);
        });
      }));
      // The irregular barrel level and part full under its tailwater (D): the table's areas
      // 0.001 + 1.2 y and the mid section's perimeter, its first width and the two sides,
      // 1.2 + 2 y.
      c = channel_of("CUL", "I", 20, 0.015, 10.0, 10.0);
      c.entry_loss = 0.5;
      c.exit_loss = 1.0;
      m = one_structure(c, 0.3, 10.2, 9.5);
      link_section(m, "hw_barrel.csv", "H,W\n10.0,1.2\n10.8,1.2\n", "HW");
      v.push_back(culvert("IrregularPartFullTailwater", m, "D", {"0.50", "0.00", "1.00"}, [](const StructureRun& r) {
        return flow_by_hand(r, [](double h1, double h2) {
          return part_full_tailwater(
              h1 - 10.0, h2 - 10.0, 0.8, 20 * 0.015 * 0.015, [](double y) { return 0.001 + 1.2 * y; },
              [](double y) { return 2 * y + 1.2; });
        });
      }));
    }
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(CulvertTable, StandsOnItsFormulaWithItsRegimeAndLosses, cases);

}  // namespace
}  // namespace kivran::testing::structure_table
