#pragma once
// The culvert blockage matrix: per blockage category, the blockage in percent for events of
// increasing magnitude, each event held by its average recurrence interval (ARI, years).

#include <string>
#include <vector>

namespace kivran::boundary_database {

inline constexpr int kMaxBlockageCategories = 100;
inline constexpr int kMaxBlockageEvents = 100;

struct BlockageMatrix {
  int event_count = 0;
  int category_count = 0;
  std::vector<std::string> category_labels;  // 50 characters each, file order
  std::vector<std::string> event_labels;     // "PMF" or the event's number as written
  std::vector<double> event_ari;             // strictly ascending
  // Blockage of event `row` and category `cat`, both from 1.
  double& value(int row, int cat) { return values[static_cast<std::size_t>((cat - 1) * kMaxBlockageEvents + row - 1)]; }
  double value(int row, int cat) const {
    return values[static_cast<std::size_t>((cat - 1) * kMaxBlockageEvents + row - 1)];
  }
  std::vector<double> values = std::vector<double>(kMaxBlockageEvents * kMaxBlockageCategories, 0.0);
  void reset() { *this = BlockageMatrix{}; }
};
BlockageMatrix& blockage_matrix();

// The control file's settings the reader needs: whether the event column holds AEPs (in
// percent) or ARIs, and the ARI given to a PMF row.
struct BlockageSettings {
  bool aep_mode = false;
  double pmf_ari = 0;
};

// Reads, checks and reports the matrix file into blockage_matrix(). Faults end the run.
void read_blockage_matrix(const std::string& file, int log_unit, const BlockageSettings& settings);

}  // namespace kivran::boundary_database
