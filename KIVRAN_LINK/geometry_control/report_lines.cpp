#include "geometry_control/report_lines.h"

#include "kivran/module_reset.h"

namespace kivran::geometry_control {

namespace {
constexpr int kPageLines = 58;
ReportLines g_lines;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_lines.reset(); });
}  // namespace

ReportLines& report_lines() { return g_lines; }

int next_report_column(int n, int mode) {
  ReportLines& r = report_lines();
  if (mode == 0) {
    r.lines = n;
    ++r.pages;
  } else if (r.lines + n > kPageLines) {
    r.lines = n + 2;
    ++r.pages;
  } else {
    r.lines += n;
  }
  return r.lines;
}

}  // namespace kivran::geometry_control
