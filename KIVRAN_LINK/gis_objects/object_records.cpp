/*
 * Keeps two shared records as function statics, built on first use, and registers a reset that
 * returns both to their default state.
 */
#include "gis_objects/object_records.h"

#include "kivran/module_reset.h"

namespace kivran::gis_objects {

gis::GisObject& main_gis_object() {
  static gis::GisObject obj;
  return obj;
}

gis::GisObject& second_gis_object() {
  static gis::GisObject obj;
  return obj;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  main_gis_object() = gis::GisObject{};
  second_gis_object() = gis::GisObject{};
});

}  // namespace kivran::gis_objects
