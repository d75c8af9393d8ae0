#pragma once
// The virtual pipe pits of the 1D network on the quadtree: the library routes their flow
// itself. At hand-over the inlet pits' depth-discharge curves and one library pit for every
// SX cell of every virtual pipe pit channel are sent, and the SX cells that carry no such pit
// are listed as the run's ordinary 1D/2D links. At the end of the run the library's record of
// the pits comes back into the 1D results of their channels and nodes.

#include <cstdint>
#include <vector>

namespace kivran::quadtree_coupling {

// What the send reads, gathered from the 1D network and the quadtree SX cells (1-based
// numbers throughout).
struct VpChannel {
  int type = 0;        // 25 inlet pit, 26 outlet pit
  bool virtual_pipe = false;
  int node = 0;        // the first (upstream) node
  int table = 0;       // pit inlet table
  int record = 0;      // virtual pipe pit record, 0 none
};
struct VpRecord {
  int network = 0, kind = 0;  // 1 inlet, 2 outlet to the 2D domain, 3 outlet into the 1D network
  double value1 = 0, value2 = 0, effective_count = 0;
};
struct VpTable {
  std::vector<double> depth, flow;
  double coefficient = 0;
};
struct VpSxCell {
  int node = 0, cell = 0;
};
struct VpInputs {
  std::vector<VpTable> tables;
  std::vector<VpChannel> channels;
  std::vector<double> node_values;  // per node
  std::vector<VpRecord> records;
  std::vector<VpSxCell> sx;
};
VpInputs gather_vp_inputs();

// Sends the curves and the pits; `curves` is the hand-over's running curve number. Fills
// `non_vp_sx` (SX numbers, ascending) when the model has SX cells, else leaves it.
void ortis_send_virtual_pipes(int log_unit, int& curves, const VpInputs& in, std::vector<int>& non_vp_sx);
// The SX cells of the run that carry no virtual pipe pit (SX numbers from 1): the ordinary
// 1D/2D links of its coupling step.
std::vector<int>& ortis_non_vp_sx();

// At the end of the run: the library's pits into the 1D results.
void ortis_pull_pipe_flow_data(int log_unit);

// A pit channel's velocity from its flow: flow over the wetted inlet area (the table's area,
// or the depth over the reference level, at least 1 mm, times the entry width), times the
// channel's multipliers; 0 where that area is none.
double pit_velocity(double flow, double level, double reference, double area, double width, double multiplier);

}  // namespace kivran::quadtree_coupling
