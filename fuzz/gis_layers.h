#pragma once
// Clears the layers an input left open (a fatal path leaves its layer so). Only those: the
// whole table is large, and clearing it for every input would halve the rate.

#include "gis/gis_layer_table.h"

namespace kivran::fuzz {

inline void clear_used_layers() {
  for (gis::GisLayer& layer : gis::gis_layer_table().slots)
    if (layer.open || layer.kind != gis::kKindNone || !layer.file_name.empty()) layer = gis::GisLayer{};
}

}  // namespace kivran::fuzz
