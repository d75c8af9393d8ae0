#include "gis_objects/read_record_items.h"

#include "core/numbers.h"
#include "gis/gis_object.h"

namespace kivran::gis_objects {

RecordItems::RecordItems(std::string_view record)
    : items_(gis::freeform_items(record, static_cast<std::size_t>(gis::kMaxRecordText))) {
  if (items_.malformed) status_ = Status::kBadValue;
}

const std::optional<std::string>* RecordItems::next() {
  if (status_ != Status::kOk) return nullptr;
  if (pos_ >= items_.items.size()) {
    status_ = Status::kMissing;
    return nullptr;
  }
  return &items_.items[pos_++];
}

bool RecordItems::real_item(double& value) {
  const std::optional<std::string>* item = next();
  if (!item) return false;
  value = 0.0;
  if (!item->has_value()) return true;
  if (!core::parse_real(**item, value)) {
    value = 0.0;
    status_ = Status::kBadValue;
    return false;
  }
  return true;
}

bool RecordItems::text_item(std::string& value, std::size_t width) {
  const std::optional<std::string>* item = next();
  if (!item) return false;
  value = item->has_value() ? item->value().substr(0, width) : std::string();
  return true;
}

bool RecordItems::skip() { return next() != nullptr; }

}  // namespace kivran::gis_objects
