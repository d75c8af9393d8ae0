// The 1d_ta reader's XZ sections through the section processing, and its tables through the
// conveyance check, as the reader's services do by default.
// Module data: none.

#include <vector>

#include "structure_hydraulics/section_processing.h"
#include "structure_hydraulics/ta_tables.h"

namespace kivran::structure_hydraulics {

void ta_process_xs(const TaObject& o, TaTable& t, std::string_view name, bool& error) {
  XzSectionRequest req;
  req.label = name;
  req.section_name = t.labels[0];
  req.source_name = o.source;
  req.top_level = t.z_maximum;
  req.increment = t.z_increment;
  req.x = o.x;
  req.y = o.y;
  req.reference_n = o.xs_argument;
  req.effective_area = t.effective_area;
  req.point_codes = t.slot_used[3];
  req.material = t.m_flag;
  req.manning = t.n_flag;
  const std::int32_t n = t.xz_count;
  // Every point carries a roughness and a code, whether the file gave them or not.
  t.resistance.resize(static_cast<std::size_t>(n), real(1));
  t.position.resize(static_cast<std::size_t>(n), real(0));
  // The processing never makes more levels than its maximum.
  const std::int32_t capacity = o.sizing ? 0 : kMaxSectionLevels;
  for (auto* c : {&t.elevation, &t.width, &t.flow_width, &t.area, &t.perimeter, &t.resistance_factor})
    c->assign(static_cast<std::size_t>(capacity), real(0));
  const SectionColumns columns{t.elevation, t.width, t.flow_width, t.area, t.perimeter, t.resistance_factor};
  std::int32_t levels = 0;
  real left = 0, right = 0;
  jo_process_xs(req, t.manning_n, t.offset, t.xz_elevation, t.resistance, t.position, n, columns, capacity, levels,
                t.supplied, t.bed_level, left, right, o.sizing, error);
  t.rows = levels;
  if (!o.sizing)
    for (auto* c : {&t.elevation, &t.width, &t.flow_width, &t.area, &t.perimeter, &t.resistance_factor})
      c->resize(static_cast<std::size_t>(std::max(levels, 0)));
}

void ta_check_conveyance(const TaObject& o, const TaTable& t, std::string_view description, bool&) {
  CheckBlockKind kind;
  kind.loss_table = t.bg_lc;
  kind.processed_table = t.cs_hw;
  kind.nodal_area = t.na;
  kind.xz_listing = t.xz;
  kind.effective_area = t.effective_area;
  const ConstSectionColumns table{t.elevation, t.width, t.flow_width, t.area, t.perimeter, t.resistance_factor};
  check_section_conveyance(description, t.manning_n < 0 ? -t.manning_n : t.manning_n, o.channel_type, t.offset,
                           t.xz_elevation, t.resistance, t.xz_count, table, t.rows, t.bed_level, kind);
}

}  // namespace kivran::structure_hydraulics
