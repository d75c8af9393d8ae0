#include "gis_objects/read_settings.h"

namespace kivran::gis_objects {

ObjectReadSettings& object_read_settings() {
  static ObjectReadSettings s;
  return s;
}

}  // namespace kivran::gis_objects
