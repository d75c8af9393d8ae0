#include "xmdf_layer.h"

#include <hdf5.h>

#include <map>
#include <string>

#include "kivran/module_reset.h"

namespace kivran::xmdf {
namespace {

constexpr const char* kFileTypeName = "File Type";
constexpr const char* kFileTypeValue = "Xmdf";
constexpr const char* kFileVersionName = "File Version";
constexpr float kFileVersion = 99.99f;

std::map<std::int32_t, hid_t>& open_files() {
  static std::map<std::int32_t, hid_t> files;
  return files;
}

// Closes every file a test left open.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  for (const auto& [id, file] : open_files()) H5Fclose(file);
  open_files().clear();
});

// Failed calls report through their status; HDF5's own error print would only repeat it.
void silence_hdf5() {
  static const bool done = [] {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

std::string trimmed_name(const char* name, std::size_t length) {
  std::string s(name, length);
  const auto last = s.find_last_not_of(' ');
  s.erase(last == std::string::npos ? 0 : last + 1);
  return s;
}

std::int32_t remember(hid_t file) {
  std::int32_t id = 1;
  while (open_files().count(id) != 0) ++id;
  open_files()[id] = file;
  return id;
}

// The file-type marker, as a fixed-length text, both as a root data set and as a root
// attribute: readers of either generation find it.
bool write_file_type(hid_t file) {
  const hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, std::char_traits<char>::length(kFileTypeValue));
  H5Tset_strpad(type, H5T_STR_NULLTERM);
  const hid_t space = H5Screate(H5S_SCALAR);
  bool ok = type >= 0 && space >= 0;
  if (ok) {
    const hid_t set = H5Dcreate2(file, kFileTypeName, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    ok = set >= 0 && H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, kFileTypeValue) >= 0;
    if (set >= 0) H5Dclose(set);
  }
  if (ok) {
    const hid_t attr = H5Acreate2(file, kFileTypeName, type, space, H5P_DEFAULT, H5P_DEFAULT);
    ok = attr >= 0 && H5Awrite(attr, type, kFileTypeValue) >= 0;
    if (attr >= 0) H5Aclose(attr);
  }
  if (ok) {
    const hid_t set = H5Dcreate2(file, kFileVersionName, H5T_NATIVE_FLOAT, space, H5P_DEFAULT,
                                 H5P_DEFAULT, H5P_DEFAULT);
    ok = set >= 0 && H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, &kFileVersion) >= 0;
    if (set >= 0) H5Dclose(set);
  }
  if (space >= 0) H5Sclose(space);
  if (type >= 0) H5Tclose(type);
  return ok;
}

}  // namespace

int xfcreatefile_f(const char* name, std::size_t length, std::int32_t& file_id, bool overwrite) {
  silence_hdf5();
  const std::string path = trimmed_name(name, length);
  if (path.empty()) return -1;
  const hid_t file = H5Fcreate(path.c_str(), overwrite ? H5F_ACC_TRUNC : H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
  if (file < 0) return -1;
  if (!write_file_type(file)) {
    H5Fclose(file);
    return -2;
  }
  file_id = remember(file);
  return 0;
}

int xfopenfile_f(const char* name, std::size_t length, std::int32_t& file_id, bool read_only) {
  silence_hdf5();
  const std::string path = trimmed_name(name, length);
  if (path.empty() || H5Fis_hdf5(path.c_str()) <= 0) return -1;
  const hid_t file = H5Fopen(path.c_str(), read_only ? H5F_ACC_RDONLY : H5F_ACC_RDWR, H5P_DEFAULT);
  if (file < 0) return -1;
  file_id = remember(file);
  return 0;
}

int xfclosefile_f(std::int32_t file_id) {
  const auto it = open_files().find(file_id);
  if (it == open_files().end()) return -1;
  const herr_t status = H5Fclose(it->second);
  open_files().erase(it);
  return status < 0 ? -1 : 0;
}

int xmdf_open_file_count() { return static_cast<int>(open_files().size()); }

}  // namespace kivran::xmdf
