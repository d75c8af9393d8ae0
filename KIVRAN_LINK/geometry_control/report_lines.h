#pragma once
// Line bookkeeping of the fixed-width 1D reports, on pages of 58 lines.

namespace kivran::geometry_control {

struct ReportLines {
  int lines = 0;  // lines used on the current page
  int pages = 0;
  void reset() { *this = ReportLines{}; }
};
ReportLines& report_lines();

// mode 0 starts a page with n lines used; otherwise n more lines, or a new page with n + 2
// lines when they would pass line 58. Returns the lines used. Writes nothing.
int next_report_column(int n, int mode);

}  // namespace kivran::geometry_control
