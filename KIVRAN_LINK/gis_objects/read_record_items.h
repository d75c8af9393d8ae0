#pragma once
// Reads the items of one attribute record in order, free-form (items separated by commas
// or blanks, texts optionally quoted). An empty item gives the target's default, never a
// value left from an earlier record.

#include <optional>
#include <string>
#include <string_view>

#include "gis/mif_freeform.h"

namespace kivran::gis_objects {

class RecordItems {
 public:
  enum class Status { kOk, kMissing, kBadValue };

  explicit RecordItems(std::string_view record);

  // The next item as a real; an empty item gives 0.
  bool real_item(double& value);
  // The next item as text cut to `width` characters; an empty item gives a blank text.
  bool text_item(std::string& value, std::size_t width);
  // Skips one item.
  bool skip();

  // The first failure: the record ended (kMissing) or an item was not a number.
  Status status() const { return status_; }
  bool ok() const { return status_ == Status::kOk; }

 private:
  const std::optional<std::string>* next();
  gis::FreeformItems items_;
  std::size_t pos_ = 0;
  Status status_ = Status::kOk;
};

}  // namespace kivran::gis_objects
