/*
 * Composes message 2460 from the object kind, then posts it as a warning and returns, or posts it
 * as an error and ends the run.
 */
#include "gis_objects/zero_rainfall.h"

#include <string>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/units.h"

namespace kivran::gis_objects {

void report_zero_rainfall(ZeroRainfallKind kind, bool warning, int n_blank, double x, double y,
                          int unit_to_close) {
  // The two flags are independent: kSaRfCell leaves rf false and cell true, giving the SA RF
  // wording plus "at this cell".
  const bool rf = kind == ZeroRainfallKind::kRfObject || kind == ZeroRainfallKind::kRfCell;
  const bool cell = kind == ZeroRainfallKind::kRfCell || kind == ZeroRainfallKind::kSaRfCell;
  std::string what = rf ? "RF f1 and/or f2 attribute set to zero"
                        : "SA RF Catchment_Area and/or Rain_Gauge_Factor attribute set to zero";
  if (cell) what += " at this cell";
  // Returns ahead of the close below, so on a warning the caller's unit stays open.
  if (warning) {
    core::post_message(n_blank, "WARNING 2460 - " + what + " - no rainfall will be applied.", {}, {}, x, y);
    return;
  }
  // The SA RF object's error has always ended in two stops.
  const std::string end = kind == ZeroRainfallKind::kSaRfObject ? ".." : ".";
  // Zero, the default, or a negative unit skips the close.
  if (unit_to_close > 0) {
    int unit = unit_to_close;
    core::close_unit(unit);
  }
  core::post_message(n_blank, "ERROR 2460 - " + what + end,
                     "   Use \"ZERO RAINFALL CHECK == WARNING\" to convert error to warning.", {}, x, y);
  core::gis_exits();
}

}  // namespace kivran::gis_objects
