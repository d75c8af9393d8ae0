#include "network_hydraulics/legacy_section.h"
// Module data: none to reset (the runs of zeros that stand for coefficients a table was not
// fitted with never change).

#include <algorithm>
#include <vector>

namespace kivran::network_hydraulics {

namespace {

namespace nr = kivran::network_reader;
namespace sh = kivran::structure_hydraulics;

// A longer run is added beside the shorter ones, so views handed out earlier stay valid.
std::span<const real> zeros(std::size_t n) {
  static std::vector<std::vector<real>> runs;
  if (runs.empty() || runs.back().size() < n) runs.emplace_back(std::max<std::size_t>(n, 64), real(0));
  return std::span<const real>(runs.back()).first(n);
}

std::span<const real> column(const nr::LevelTable1d& t, std::size_t c) {
  const std::size_t n = t.level.size();
  return c < t.columns.size() && t.columns[c].size() >= n ? std::span<const real>(t.columns[c]).first(n)
                                                          : zeros(n);
}

sh::TableColumn fitted(const nr::LevelTable1d& t, std::size_t c) {
  const std::size_t n = t.level.size();
  const auto fit = [&](std::size_t j) {
    const std::size_t f = 3 * c + j;
    return f < t.fits.size() && t.fits[f].size() >= n ? std::span<const real>(t.fits[f]).first(n) : zeros(n);
  };
  return {column(t, c), fit(0), fit(1), fit(2)};
}

}  // namespace

LegacySection::LegacySection(const nr::LevelTable1d& t) : t_(t) {
  cols_[sh::kStorageWidth] = fitted(t, nr::kSectionStorageWidth);
  cols_[sh::kFlowWidth] = fitted(t, nr::kSectionFlowWidth);
  cols_[sh::kFlowArea] = fitted(t, nr::kSectionArea);
  cols_[sh::kPerimeter] = fitted(t, nr::kSectionPerimeter);
  cols_[sh::kManningN] = fitted(t, nr::kSectionN);
}

sh::SectionProps LegacySection::props(double x, std::int32_t& row, std::int32_t& above,
                                      bool area_extension) const {
  return sh::table_props_at_level(x, row, t_.level, cols_, t_.rows(), above, t_.spline, area_extension);
}

sh::BarrelTable LegacySection::barrel(std::int32_t* row) const {
  sh::BarrelTable b;
  b.level = t_.level;
  b.width = cols_[sh::kStorageWidth].v;
  b.area = cols_[sh::kFlowArea].v;
  b.perimeter = cols_[sh::kPerimeter].v;
  b.flow_width = cols_[sh::kFlowWidth].v;
  b.rows = t_.rows();
  b.row = row;
  b.spline = t_.spline;
  // The culvert routines read an irregular barrel in the table's own form, spline or linear.
  b.fitted = cols_;
  b.has_fitted = true;
  return b;
}

}  // namespace kivran::network_hydraulics
