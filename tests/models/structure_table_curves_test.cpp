// The table of 1D structures, curve structures: a pump on its head-discharge curve and a
// depth-discharge (Q) channel on its depth-discharge curve, each from an inflow node to a
// tail node, with their curves in the pit inlet database; on every scheme that takes a 1D
// network, both precisions.
//
// By hand:
// - pump P (outlet 0.3 m, inverts 9.0), curve (head 0, 0.5 m3/s) to (4 m, 0): it pumps
//   Q = curve(H2 - H1) while the inlet stands above the intake (invert + outlet height); so a
//   steady 0.3 m3/s lifts it 1.6 m to the tail's 11.0, regime V;
// - Q channel (invert 10.0, width 2): Q = W curve(h1) sqrt(1 - r^20), h1 and h2 over the invert,
//   r = h2 / h1, the curve (0, 0), (0.5, 0.4), (1.0, 1.0); regime N in its table, S for r > 0.9;
// - M channel (crest 10.0, width 2, its flow matrix over the depths h1 and h2 above the crest
//   0, 0.5, 1.0 and 1.5 m the plane Q = 2 (h1 - h2), no area matrix): each half of a matrix
//   cell interpolates its three corners linearly, so a plane comes back exactly:
//   Q = 2 (H1 - H2); its area is the width times the mean of the two depths, also a plane,
//   so V = Q / (2 (h1 + h2) / 2). At 0.5 m3/s over a tail of 10.4 the head stands 0.25 m
//   higher.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

double piecewise(const std::vector<std::pair<double, double>>& curve, double x) {
  if (x <= curve.front().first) return curve.front().second;
  for (std::size_t k = 1; k < curve.size(); ++k)
    if (x <= curve[k].first) {
      const auto [x0, y0] = curve[k - 1];
      const auto [x1, y1] = curve[k];
      return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
  return curve.back().second;
}

// A model of one curve structure with its curve as "Curve1" of the pit inlet database.
Model curve_model(const Channel& c, double q, double tail, const std::vector<std::pair<double, double>>& curve,
                  double node_area) {
  Model m = one_structure(c, q, tail, 9.0);
  for (Node& n : m.nodes) n.area = node_area;
  std::string text = "X,Q\n";
  for (const auto& [x, y] : curve) text += std::to_string(x) + "," + std::to_string(y) + "\n";
  m.files["tables/curve1.csv"] = text;
  m.files["tables/pit_inlets.csv"] =
      "Name,Source,Column 1,Column 2,Flow Area,Entry Width,Add Col 1,Mult Col 2,Add Col 2\n"
      "Curve1,curve1.csv,X,Q,1,1\n";
  m.jcf.push_back("Pit Inlet Database == ..\\tables\\pit_inlets.csv");
  return m;
}

Channel structure(const std::string& id, const std::string& type, double invert, double width) {
  Channel c = channel_of(id, type, 5, 0.013, invert, invert);
  c.inlet_type = "Curve1";
  c.width = width;
  return c;
}

const std::vector<std::pair<double, double>> kPumpCurve = {{0, 0.5}, {4, 0}};
const std::vector<std::pair<double, double>> kDepthCurve = {{0, 0}, {0.5, 0.4}, {1.0, 1.0}};

// A flow by hand at the run's heads within flow_tolerance, against the inflow.
Case curve_case(const std::string& name, const Model& m, const std::string& id, const std::string& regime,
                std::function<double(double, double)> f) {
  Case c{name, m, {id}, {{id, regime}}, {}, nullptr};
  c.by_hand = [f, id](const StructureRun& r) { return at_heads(r, id, f); };
  return c;
}

std::function<double(double, double)> q_channel() {
  return [](double h1, double h2) {
    const double x = h1 - 10.0, r = std::max(h2 - 10.0, 0.0) / x;
    return 2 * piecewise(kDepthCurve, x) * std::sqrt(1 - std::pow(r, 20));
  };
}

// The M channel's model: its flow matrix in tables/matrix.csv (named from the network layer's
// folder), its multiplier 1 and the depths of node 1 along the first row, those of node 2
// down the first column.
Case matrix_case() {
  Channel c = channel_of("M1", "M", 5, 0.03, 10.0, 10.0);
  c.inlet_type = "..\\tables\\matrix.csv";
  c.width = 2;
  Model m = one_structure(c, 0.5, 10.4, 9.5);
  const std::vector<double> depths = {0, 0.5, 1.0, 1.5};
  std::string text = "h2 \\ h1 (the multiplier, then the depths h1)\n1";
  for (const double h1 : depths) text += "," + std::to_string(h1);
  for (const double h2 : depths) {
    text += "\n" + std::to_string(h2);
    for (const double h1 : depths) text += "," + std::to_string(2 * (h1 - h2));
  }
  m.files["tables/matrix.csv"] = text + "\n";
  // A section for its storage: the network asks one of every channel but a point's.
  link_section(m, "xs_matrix.csv", "X,Z\n0,12\n0,10\n2,10\n2,12\n");
  Case k{"MatrixChannel", m, {"M1"}, {{"M1", ""}}, {}, nullptr};
  k.by_hand = [](const StructureRun& r) {
    std::vector<Expect> e = at_heads(r, "M1", [](double h1, double h2) { return 2 * (h1 - h2); });
    const std::vector<Expect> v = at_heads(r, "M1", [](double h1, double h2) {
      return 2 * (h1 - h2) / (2 * ((h1 - 10.0) + (h2 - 10.0)) / 2);
    }, true);
    e.push_back(v[0]);
    return e;
  };
  return k;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    // Nodes of 10 m2: the pump's flow changes little with its inlet level.
    v.push_back(curve_case("PumpOnItsCurve", curve_model(structure("PU", "P", 9.0, 0.3), 0.3, 11.0, kPumpCurve, 10),
                           "PU", "V", [](double h1, double h2) { return piecewise(kPumpCurve, std::max(h2 - h1, 0.0)); }));
    v.push_back(curve_case("QChannelFree", curve_model(structure("QC1", "Q", 10.0, 2), 0.3, 9.5, kDepthCurve, 100),
                           "QC1", "N", q_channel()));
    v.push_back(curve_case("QChannelDrowned",
                           curve_model(structure("QC1", "Q", 10.0, 2), 0.3, 10.35, kDepthCurve, 100), "QC1", "S",
                           q_channel()));
    v.push_back(matrix_case());
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(CurveTable, PassesItsCurveFlow, cases);

}  // namespace
}  // namespace kivran::testing::structure_table
