#include "core/service_records.h"
// Module data: the list of records, filled while the program loads and never changed after,
// and the fields the last wiring filled (reset with the modules).

#include <string>
#include <vector>

#include "kivran/module_reset.h"

namespace kivran::core {
namespace {

std::vector<ServiceRecord>& records() {
  static std::vector<ServiceRecord> list;
  return list;
}

std::vector<const void*> g_installed;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_installed.clear(); });

}  // namespace

std::span<const ServiceRecord> service_records() { return records(); }

bool add_service_record(std::string_view name, void (*walk)(ServiceVisitor& visitor)) {
  records().push_back({name, walk});
  return true;
}

void note_installed(const void* field) { g_installed.push_back(field); }
std::span<const void* const> installed_fields() { return g_installed; }
void forget_installed_fields() { g_installed.clear(); }

namespace service_detail {

void visit_element(ServiceVisitor& v, std::string_view name, std::size_t k, const void* address, bool set) {
  v.field(std::string(name) + "[" + std::to_string(k) + "]", address, set);
}

}  // namespace service_detail
}  // namespace kivran::core
