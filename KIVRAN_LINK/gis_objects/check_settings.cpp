#include "gis_objects/check_settings.h"

#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {
CheckFileFilter g_filter = nullptr;
}

OutputSettings& output_settings() {
  static OutputSettings s;
  return s;
}

MifRunSettings& mif_run_settings() {
  static MifRunSettings s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  output_settings().reset();
  mif_run_settings().reset();
  g_filter = nullptr;
});

CheckFileFilter& check_file_filter() { return g_filter; }

CheckFileFilter set_check_file_filter(CheckFileFilter fn) {
  CheckFileFilter previous = g_filter;
  g_filter = fn;
  return previous;
}

bool check_file_wanted(std::string_view tag, int record) {
  return g_filter ? g_filter(tag, record) : true;
}

}  // namespace kivran::gis_objects
