#include "gis_objects/object_records.h"

namespace kivran::gis_objects {

gis::GisObject& main_gis_object() {
  static gis::GisObject obj;
  return obj;
}

gis::GisObject& second_gis_object() {
  static gis::GisObject obj;
  return obj;
}

}  // namespace kivran::gis_objects
