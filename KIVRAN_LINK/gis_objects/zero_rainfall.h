#pragma once
// The one message of a rainfall object (or a cell of one) whose factors are zero: the grid's
// object and cell-list readers and the mesh's rainfall polygons raise it here.

namespace kivran::gis_objects {

enum class ZeroRainfallKind {
  kRfObject,    // an RF object: its f1 or f2 attribute
  kSaRfObject,  // an SA RF object: its Catchment_Area or Rain_Gauge_Factor attribute
  kRfCell,      // a cell of an RF cell list
  kSaRfCell,    // a cell of an SA RF cell list
};

// WARNING 2460 (with `warning`, the run's ZERO RAINFALL CHECK == WARNING; the run goes on)
// or ERROR 2460 and the end of the run, at (x, y) after `n_blank` blank lines. `unit_to_close`
// (when positive) is closed before the run ends.
void report_zero_rainfall(ZeroRainfallKind kind, bool warning, int n_blank, double x, double y,
                          int unit_to_close = 0);

}  // namespace kivran::gis_objects
