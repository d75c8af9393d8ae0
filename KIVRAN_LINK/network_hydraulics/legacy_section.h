#pragma once
// A channel's section table as the set-up built it, read by the legacy phases: its five columns
// in the order of the section look-up, with their fits, and the barrel view the culvert
// routines take.

#include <array>
#include <cstdint>

#include "network_reader/network_tables.h"
#include "structure_hydraulics/culvert_flow.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::network_hydraulics {

class LegacySection {
 public:
  explicit LegacySection(const network_reader::LevelTable1d& t);
  std::int32_t rows() const { return t_.rows(); }
  // The five properties at level x (the area continued above the top when asked).
  structure_hydraulics::SectionProps props(double x, std::int32_t& row, std::int32_t& above,
                                           bool area_extension) const;
  structure_hydraulics::BarrelTable barrel(std::int32_t* row) const;

 private:
  const network_reader::LevelTable1d& t_;
  std::array<structure_hydraulics::TableColumn, 5> cols_;
};

}  // namespace kivran::network_hydraulics
