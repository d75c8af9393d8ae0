#include "core/numbers.h"
#pragma once
// Water level lines (WLLs) of a 1D network: shares between channels, middle points, the
// points added along each line (at its spacing, or in a fixed layout), the WLL check layer
// ("WLLo", or "xWLLo" for an external network), and the reset of the per-point values.

#include <array>
#include <string>
#include <vector>

namespace kivran::gis_objects {

// A 1-based matrix (row i, column k) of the WLL arrays.
template <class T>
class WllMatrix {
 public:
  WllMatrix() = default;
  WllMatrix(int rows, int cols, T value = T{})
      : rows_(rows), cols_(cols), data_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), value) {}
  T& operator()(int i, int k) { return data_[index(i, k)]; }
  const T& operator()(int i, int k) const { return data_[index(i, k)]; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  std::size_t index(int i, int k) const {
    return core::index0(k) * static_cast<std::size_t>(rows_) + core::index0(i);
  }
  int rows_ = 0;
  int cols_ = 0;
  std::vector<T> data_;
};

// The WLLs, i from 1 to n_wll (vectors hold WLL i at [i-1]).
struct WllSet {
  int n_wll = 0;
  int max_points = 0;
  WllMatrix<double> x, y;             // (n_wll + 1) x max_points; the last row is work space
  WllMatrix<double> point_value;      // n_wll x max_points; column 1: spacing on entry
  WllMatrix<double> point_factor;
  WllMatrix<double> point_length;
  std::vector<int> n_points;
  std::vector<int> mid_point;
  std::vector<int> us_node, ds_node;  // below 1: tied to nothing
  std::vector<double> position;       // 0 at the upstream node, 1 at the downstream one
  std::vector<int> us_channel, ds_channel;
  std::vector<double> channel_share;
  // The material ID of each point (point_factor holds its Manning's n until the elevations
  // turn it into a factor), and how well each WLL snapped: the angle deviations at a
  // channel's upstream and downstream ends and the crossing distance, lowest wins.
  WllMatrix<int> point_material_id;
  std::vector<std::array<double, 3>> snap_measure;

  // Arrays sized for n WLLs of up to m points, all zero (snap measures unset, 9.9e29).
  void resize(int n, int m);
  // Room for at least n WLLs of m points, keeping what is stored.
  void grow(int n, int m);
};

struct WllCheckInput {
  int log_unit = 0;
  bool external = false;
  std::vector<std::string> node_ids;     // node n at [n-1]
  std::vector<std::string> channel_ids;  // channel c at [c-1]
  int additional_points = 0;             // "WLL Additional Points"
  bool method_a = false;                 // "WLL Approach == METHOD A"
  std::string prefix;                    // check-file prefix
  bool checks_only = false;              // earlier 1D set-up errors: stop after the warnings
};

void write_wll_check_layer(const WllCheckInput& in, WllSet& wll);

}  // namespace kivran::gis_objects
