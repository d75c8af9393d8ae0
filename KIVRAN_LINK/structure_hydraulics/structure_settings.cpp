#include "structure_hydraulics/structure_settings.h"

namespace kivran::structure_hydraulics {

StructureSettings& structure_settings() {
  static StructureSettings s;
  return s;
}

}  // namespace kivran::structure_hydraulics
