#include "geometry_control/report_lines.h"

namespace kivran::geometry_control {

namespace {
constexpr int kPageLines = 58;
}

ReportLines& report_lines() {
  static ReportLines r;
  return r;
}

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
