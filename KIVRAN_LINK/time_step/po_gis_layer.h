#pragma once
// The plot-output GIS layer ("<TS>"), rebuilt by every plot-output write: the layer is
// made anew (or taken over from the 1D output), one object per written location drawn where
// its values are taken, then one attribute record per written location with its extremes
// and a thinned copy of its series.

#include <string>

namespace kivran::time_step {

struct PoWriterSettings;

// Closes the previous call's layer and creates this call's when the "<TS>" output is
// wanted (the run without a 1D part); with a 1D part the layer the 1D output opened is used.
void open_po_layer(const PoWriterSettings& s, int log_unit);
// The objects of domain `domain` (the working domain) under the METHOD A approach: named
// flow lines as the staircase of faces they are measured across, every other location as
// its cells. Needs the domain's merged flags.
void write_po_objects_method_a(int domain);
// The METHOD B objects of the working domain, and at the final call its integrated flows.
void write_po_objects_method_b(int domain, bool in_run, const PoWriterSettings& s);
// The attribute record of every written location of the domain.
void write_po_records(int domain, const PoWriterSettings& s);
// Closes the layer when it is open.
void close_po_layer();

// The attribute record text of one location (without geometry).
std::string po_record_text(int domain, int location, const PoWriterSettings& s, bool mapinfo, int step);

}  // namespace kivran::time_step
