#pragma once
// The engine-wide object records that the check-layer writers reset, fill and pass to
// the object writer: the main one (templates, link layers, plot-output locations) and a
// second one (water level lines), so that a writer can hold one while the other is in use.

#include "gis/gis_object.h"

namespace kivran::gis_objects {

gis::GisObject& main_gis_object();
gis::GisObject& second_gis_object();

}  // namespace kivran::gis_objects
