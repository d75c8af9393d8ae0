#pragma once
// The files and date checks that the modules' start exports take in one order (the control
// file, the output base, the log base, the date check of saved files with its extension and
// whether a mismatch is an error, the check-layer base, the projection file and text and
// whether a missing projection is an error), each text followed after all other arguments
// by its length; the module's start record holds them under these names.

#include <cstddef>
#include <string>

#include "core/export_guard.h"
#include "kivran/export.h"

namespace kivran::core {

struct ModuleStartFiles {
  std::string control_file, output_base, log_base;
  bool save_date_check = false;
  std::string save_date_extension;
  bool save_date_is_error = false;
  std::string check_base, projection_file, projection_text;
  bool projection_is_error = true;
};

inline void take_module_start(ModuleStartFiles& s, const char* control_file, const char* output_base,
                              const char* log_base, const logical4* save_date_check, const char* save_date_extension,
                              const logical4* save_date_is_error, const char* check_base, const char* projection_file,
                              const char* projection_text, const logical4* projection_is_error,
                              std::size_t control_file_len, std::size_t output_base_len, std::size_t log_base_len,
                              std::size_t save_date_extension_len, std::size_t check_base_len,
                              std::size_t projection_file_len, std::size_t projection_text_len) {
  s.control_file = export_text_in(control_file, control_file_len);
  s.output_base = export_text_in(output_base, output_base_len);
  s.log_base = export_text_in(log_base, log_base_len);
  s.save_date_check = is_true(*save_date_check);
  s.save_date_extension = export_text_in(save_date_extension, save_date_extension_len);
  s.save_date_is_error = is_true(*save_date_is_error);
  s.check_base = export_text_in(check_base, check_base_len);
  s.projection_file = export_text_in(projection_file, projection_file_len);
  s.projection_text = export_text_in(projection_text, projection_text_len);
  s.projection_is_error = is_true(*projection_is_error);
}

}  // namespace kivran::core
