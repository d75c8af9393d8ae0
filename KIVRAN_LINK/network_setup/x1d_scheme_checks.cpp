#include "network_setup/x1d_scheme_checks.h"
// Module data: none (the checked items are kept in x1d_scheme(), which registers its reset).

#include <string>

#include "control_passes/first_pass_settings.h"
#include "core/text.h"
#include "gis_objects/check_settings.h"
#include "network_setup/connectors_1d.h"

namespace kivran::network_setup {

namespace {

constexpr std::size_t kIdWidth = 12;

std::vector<std::string> ids_of(const char* ids, std::int32_t n) {
  std::vector<std::string> out;
  for (std::int32_t k = 0; ids != nullptr && k < n; ++k)
    out.emplace_back(core::trim(std::string_view(ids + static_cast<std::size_t>(k) * kIdWidth, kIdWidth)));
  return out;
}

template <class T>
std::vector<T> values_of(const T* v, std::int32_t n) {
  std::vector<T> out(static_cast<std::size_t>(std::max(n, std::int32_t{0})), T{});
  if (v != nullptr) out.assign(v, v + out.size());
  return out;
}

X1dCheckCall check_call(int log_unit, bool node_pass) {
  X1dCheckCall c;
  c.log_unit = log_unit;
  c.node_pass = node_pass;
  c.check_prefix = std::string(core::trim(control_passes::first_pass_settings().check_file_prefix));
  c.gis_ext = gis_objects::output_settings().gis_output_extension;
  return c;
}

}  // namespace

X1dExternal host_node_list(const char* ids, std::int32_t n, const double* bed, const double* spill,
                           const std::int32_t* junction, const std::int32_t* unit, const double* value) {
  X1dExternal e;
  e.id = ids_of(ids, n);
  e.bed_level = values_of(bed, n);
  e.spill_level = values_of(spill, n);
  e.junction_type = values_of(junction, n);
  e.unit_type = values_of(unit, n);
  e.node_value = values_of(value, n);
  return e;
}

X1dExternal host_channel_list(const char* ids, std::int32_t n, const double* value) {
  X1dExternal e;
  e.id = ids_of(ids, n);
  e.chan_value = values_of(value, n);
  return e;
}

void check_x1d_channels(int log_unit, const X1dExternal& host, bool& errors) {
  X1dScheme& s = x1d_scheme();
  const network_reader::X1dChannelTable& t = s.channels;
  X1dItems& items = s.checked_channels;
  const std::size_t n = static_cast<std::size_t>(std::max(t.count, std::int32_t{0}));
  items = {};
  items.id.assign(t.id.begin(), t.id.begin() + static_cast<std::ptrdiff_t>(std::min(n, t.id.size())));
  items.x.assign(t.x.begin(), t.x.begin() + static_cast<std::ptrdiff_t>(items.id.size()));
  items.y.assign(t.y.begin(), t.y.begin() + static_cast<std::ptrdiff_t>(items.id.size()));
  items.angle.assign(items.id.size(), 0.0);
  for (std::size_t k = 0; k < items.id.size() && k < t.angle.size(); ++k) items.angle[k] = t.angle[k];
  kd_x1d_check(check_call(log_unit, false), items, host, errors);
}

void check_x1d_nodes(int log_unit, const X1dExternal& host, bool& errors) {
  X1dScheme& s = x1d_scheme();
  const X1dNodeTable& t = s.nodes;
  X1dItems& items = s.checked_nodes;
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(t.count, std::int32_t{0})), t.name.size());
  items = {};
  items.id.assign(t.name.begin(), t.name.begin() + static_cast<std::ptrdiff_t>(n));
  items.x.assign(t.x.begin(), t.x.begin() + static_cast<std::ptrdiff_t>(n));
  items.y.assign(t.y.begin(), t.y.begin() + static_cast<std::ptrdiff_t>(n));
  kd_x1d_check(check_call(log_unit, true), items, host, errors);
}

}  // namespace kivran::network_setup
