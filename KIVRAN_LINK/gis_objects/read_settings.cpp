#include "gis_objects/read_settings.h"

#include "kivran/module_reset.h"

namespace kivran::gis_objects {

ObjectReadSettings& object_read_settings() {
  static ObjectReadSettings s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { object_read_settings().reset(); });

}  // namespace kivran::gis_objects
