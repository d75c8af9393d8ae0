/*
 * Writes and reopens HDF5 files that hold time-stepped scalar and vector datasets, for callers
 * that know files and groups by small integers. Two tables map those integers to open HDF5
 * handles: creating or opening adds an entry, closing removes it, and a closed file takes its
 * groups along. The order of work is file, multi-dataset group, dataset, step, then the portions
 * of that step. Starting a step adds one row to each of the dataset's arrays, and portions may
 * only fill rows that exist. Functions returning a status give 0 on success and a negative number
 * on failure, and set their output id only on success.
 */
#include "xmdf_layer.h"

#include <hdf5.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kivran/module_reset.h"

namespace kivran::xmdf {
namespace {

constexpr const char* kFileTypeName = "File Type";
constexpr const char* kFileTypeValue = "Xmdf";
constexpr const char* kFileVersionName = "File Version";
constexpr float kFileVersion = 99.99f;

// Keyed by the id handed to callers, with the HDF5 handle as value. The entry owns the handle, so
// erasing one goes together with H5Fclose.
std::map<std::int32_t, hid_t>& open_files() {
  static std::map<std::int32_t, hid_t> files;
  return files;
}

// The kind decides which calls accept a group: steps and portions need kScalar or kVector, and
// kFolder is also what a group with an unknown or absent type text becomes.
enum class GroupKind { kFolder, kMulti, kScalar, kVector };

// A copy shares the HDF5 handle and does not open it again, so only the table's entry may close
// it.
struct Group {
  hid_t id = -1;
  std::int32_t file = 0;  // the layer's id of the file the group belongs to
  GroupKind kind = GroupKind::kFolder;
  // Deflate level used when "Values" and "Active" are created; a negative level stores them
  // uncompressed.
  std::int32_t compression = -1;
};

std::map<std::int32_t, Group>& open_groups() {
  static std::map<std::int32_t, Group> groups;
  return groups;
}

// Closes every file and group a test left open.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  // Groups go before files, since an open group would keep its file open past H5Fclose.
  for (const auto& [id, group] : open_groups()) H5Gclose(group.id);
  open_groups().clear();
  for (const auto& [id, file] : open_files()) H5Fclose(file);
  open_files().clear();
});

// Failed calls report through their status; HDF5's own error print would only repeat it.
void silence_hdf5() {
  // The static's initialiser runs at the first call only, so entry points can call this freely. A
  // null handler turns the automatic error print off.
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

// Gives the lowest free id from 1 up: with 1 and 3 open the next file is 2. Ids are therefore
// reused, and a caller must forget an id once it has closed it.
std::int32_t remember(hid_t file) {
  std::int32_t id = 1;
  while (open_files().count(id) != 0) ++id;
  open_files()[id] = file;
  return id;
}

// Groups are numbered apart from files, so file 1 and group 1 can be open together and an id means
// nothing without its table.
std::int32_t remember_group(const Group& g) {
  std::int32_t id = 1;
  while (open_groups().count(id) != 0) ++id;
  open_groups()[id] = g;
  return id;
}

// The pointer leads into the map's own node: adding other groups leaves it valid, erasing this one
// ends it.
Group* find_group(std::int32_t id) {
  const auto it = open_groups().find(id);
  return it == open_groups().end() ? nullptr : &it->second;
}

// Null both for an unknown id and for a group that is no dataset, so callers refuse the two cases
// with one test.
Group* find_dataset(std::int32_t id) {
  Group* g = find_group(id);
  return g != nullptr && (g->kind == GroupKind::kScalar || g->kind == GroupKind::kVector) ? g : nullptr;
}

// Attribute that create_group_path puts on the groups it creates and kind_of reads back when a
// group is reopened.
constexpr const char* kGroupType = "Grouptype";

// The stored type is exactly as long as the text, so "Hours" takes 5 bytes and no terminator.
// H5Acreate2 refuses a name the object already has, so an attribute can be written once but not
// replaced here.
bool write_text_attribute(hid_t object, const char* name, std::string_view value) {
  const hid_t type = H5Tcopy(H5T_C_S1);
  // HDF5 has no string type of size 0, so an empty text is stored as a single zero byte and reads
  // back as empty.
  H5Tset_size(type, value.empty() ? 1 : value.size());
  H5Tset_strpad(type, H5T_STR_NULLTERM);
  const hid_t space = H5Screate(H5S_SCALAR);
  const std::string text(value.empty() ? std::string(1, '\0') : std::string(value));
  const hid_t attr = H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
  const bool ok = attr >= 0 && H5Awrite(attr, type, text.data()) >= 0;
  if (attr >= 0) H5Aclose(attr);
  H5Sclose(space);
  H5Tclose(type);
  return ok;
}

bool write_int_attribute(hid_t object, const char* name, std::int32_t value) {
  const hid_t space = H5Screate(H5S_SCALAR);
  const hid_t attr = H5Acreate2(object, name, H5T_NATIVE_INT32, space, H5P_DEFAULT, H5P_DEFAULT);
  const bool ok = attr >= 0 && H5Awrite(attr, H5T_NATIVE_INT32, &value) >= 0;
  if (attr >= 0) H5Aclose(attr);
  H5Sclose(space);
  return ok;
}

// Gives an empty text when the attribute is absent, unreadable, not a string or of variable
// length; kind_of then treats the group as a folder.
std::string read_text_attribute(hid_t object, const char* name) {
  if (H5Aexists(object, name) <= 0) return {};
  const hid_t attr = H5Aopen(object, name, H5P_DEFAULT);
  if (attr < 0) return {};
  const hid_t type = H5Aget_type(attr);
  std::string out;
  if (H5Tget_class(type) == H5T_STRING && H5Tis_variable_str(type) <= 0) {
    // One byte more than the stored size, since a text that fills its type has no terminator of
    // its own.
    std::vector<char> buffer(H5Tget_size(type) + 1, '\0');
    if (H5Aread(attr, type, buffer.data()) >= 0) out = buffer.data();
  }
  H5Tclose(type);
  H5Aclose(attr);
  return out;
}

std::int32_t read_int_attribute(hid_t object, const char* name, std::int32_t fallback) {
  if (H5Aexists(object, name) <= 0) return fallback;
  const hid_t attr = H5Aopen(object, name, H5P_DEFAULT);
  std::int32_t v = fallback;
  // A failed read sets the fallback again, so nothing a broken read left in v gets out.
  if (attr < 0 || H5Aread(attr, H5T_NATIVE_INT32, &v) < 0) v = fallback;
  if (attr >= 0) H5Aclose(attr);
  return v;
}

// Splits at both kinds of slash and drops empty parts, so leading, doubled and trailing slashes do
// not matter. Blanks are cut only at the end of the whole path: "/Temporal\Vector Velocity  "
// gives "Temporal" and "Vector Velocity", while "/" gives no part at all.
std::vector<std::string> path_parts(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  const auto last = part.find_last_not_of(' ');
  part.erase(last == std::string::npos ? 0 : last + 1);
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Opens or creates the folders of `parts` but the last below `parent`, then creates the last
// as a group of `group_type`; the open group, or a negative id.
hid_t create_group_path(hid_t parent, const std::vector<std::string>& parts, std::string_view group_type) {
  if (parts.empty()) return -1;
  // Opening "." gives a second handle on the parent, so the loop can close each level it leaves
  // without closing the caller's handle.
  hid_t at = H5Gopen2(parent, ".", H5P_DEFAULT);
  for (std::size_t k = 0; k < parts.size() && at >= 0; ++k) {
    const char* name = parts[k].c_str();
    const bool last = k + 1 == parts.size();
    const htri_t exists = H5Lexists(at, name, H5P_DEFAULT);
    hid_t next = -1;
    if (exists > 0) {
      // An existing last part leaves next negative, which makes the whole call fail: a dataset is
      // never created over an old one. Existing folders on the way are simply entered.
      if (!last) next = H5Gopen2(at, name, H5P_DEFAULT);
    } else if (exists == 0) {
      next = H5Gcreate2(at, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
      // For "Temporal/Depth" a new "Temporal" is marked GENERIC and "Depth" gets group_type.
      if (next >= 0 && !write_text_attribute(next, kGroupType, last ? group_type : "GENERIC")) {
        H5Gclose(next);
        next = -1;
      }
    }
    H5Gclose(at);
    at = next;
  }
  return at;
}

GroupKind kind_of(hid_t group) {
  const std::string type = read_text_attribute(group, kGroupType);
  if (type == "DATASET SCALAR") return GroupKind::kScalar;
  if (type == "DATASET VECTOR") return GroupKind::kVector;
  if (type == "MULTI DATASETS") return GroupKind::kMulti;
  return GroupKind::kFolder;
}

// ---- the growing arrays of a dataset group ----------------------------------------------

// Creates `name` in `group` with no rows yet and rows of `tail` (none for a 1-D array).
bool create_rows(hid_t group, const char* name, hid_t type, const std::vector<hsize_t>& tail,
                 std::int32_t compression, const void* fill) {
  // The first dimension counts rows, starting at 0 and free to grow, which HDF5 allows only with a
  // chunked layout. Arrays with one number a row take 16 rows to a chunk.
  std::vector<hsize_t> dims{0}, max{H5S_UNLIMITED}, chunk{16};
  for (hsize_t t : tail) {
    dims.push_back(t);
    max.push_back(t);
  }
  if (!tail.empty()) {
    chunk = {1};
    hsize_t cells = 1;
    for (hsize_t t : tail) {
      // Rows are written in portions of a step: a chunk of one step, at most 64k values.
      const hsize_t c = std::max<hsize_t>(1, std::min<hsize_t>(t, 65536 / cells));
      chunk.push_back(c);
      cells *= c;
    }
  }
  const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), max.data());
  const hid_t props = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(props, static_cast<int>(chunk.size()), chunk.data());
  // Elements of a new row that no portion writes read back as this value, so the choice of fill is
  // visible to readers.
  H5Pset_fill_value(props, type, fill);
  // Level 0 still sets up the filters, and levels above 9 are lowered to 9, the highest deflate
  // takes. Shuffling groups the bytes of equal place together, which usually helps deflate on
  // floats.
  if (compression >= 0) {
    H5Pset_shuffle(props);
    H5Pset_deflate(props, static_cast<unsigned>(std::min(compression, 9)));
  }
  const hid_t set = H5Dcreate2(group, name, type, space, H5P_DEFAULT, props, H5P_DEFAULT);
  H5Pclose(props);
  H5Sclose(space);
  if (set < 0) return false;
  H5Dclose(set);
  return true;
}

// The shape of `name` in `group`; empty when it does not exist.
std::vector<hsize_t> shape_of(hid_t group, const char* name) {
  // Asking for the link first tells an array not made yet from one that can be opened; callers
  // take the empty shape as the sign to create it.
  if (H5Lexists(group, name, H5P_DEFAULT) <= 0) return {};
  const hid_t set = H5Dopen2(group, name, H5P_DEFAULT);
  if (set < 0) return {};
  const hid_t space = H5Dget_space(set);
  // A negative rank from a failed query becomes an empty shape instead of a huge vector size.
  std::vector<hsize_t> dims(static_cast<std::size_t>(std::max(0, H5Sget_simple_extent_ndims(space))));
  H5Sget_simple_extent_dims(space, dims.data(), nullptr);
  H5Sclose(space);
  H5Dclose(set);
  return dims;
}

// Adds one row to `name`; the new row's 1-based number, or 0.
std::int32_t append_row(hid_t group, const char* name) {
  std::vector<hsize_t> dims = shape_of(group, name);
  if (dims.empty()) return 0;
  // Only the row count changes. The new row holds the fill value until write_block reaches it, and
  // 0 can report failure because rows count from 1.
  ++dims[0];
  const hid_t set = H5Dopen2(group, name, H5P_DEFAULT);
  const bool ok = set >= 0 && H5Dset_extent(set, dims.data()) >= 0;
  if (set >= 0) H5Dclose(set);
  return ok ? static_cast<std::int32_t>(dims[0]) : 0;
}

// Writes the block at `start` of `count` (full rank) of `name`.
bool write_block(hid_t group, const char* name, hid_t type, const std::vector<hsize_t>& start,
                 const std::vector<hsize_t>& count, const void* data) {
  // The block must lie inside the present shape, so writing never grows an array; append_row alone
  // does. In a row of 5 values, 2 values from offset 4 are refused because 4 + 2 > 5.
  const std::vector<hsize_t> dims = shape_of(group, name);
  if (dims.size() != start.size()) return false;
  for (std::size_t k = 0; k < dims.size(); ++k) {
    if (count[k] == 0 || start[k] + count[k] > dims[k]) return false;
  }
  const hid_t set = H5Dopen2(group, name, H5P_DEFAULT);
  if (set < 0) return false;
  const hid_t file_space = H5Dget_space(set);
  // The memory shape equals the block, so data must be packed without gaps, with the last
  // dimension running fastest.
  const hid_t memory = H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr);
  bool ok = H5Sselect_hyperslab(file_space, H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr) >= 0;
  ok = ok && H5Dwrite(set, type, memory, file_space, H5P_DEFAULT, data) >= 0;
  H5Sclose(memory);
  H5Sclose(file_space);
  H5Dclose(set);
  return ok;
}

// Returns -1 for arguments that do not suit the dataset, -2 when HDF5 fails or the arrays
// disagree, and -3 for a changed step size. A scalar step is asked for with n_components 0.
int initialize_step(std::int32_t dataset_id, double time, std::int32_t n_values, std::int32_t n_components,
                    float minimum, float maximum, std::int32_t& step_id) {
  const Group* g = find_dataset(dataset_id);
  if (g == nullptr || n_values < 1) return -1;
  const bool vector = g->kind == GroupKind::kVector;
  // The component count must match the stored kind, so a scalar step on a vector dataset is
  // refused, and the other way round.
  if (vector != (n_components > 0) || (vector && n_components < 1)) return -1;
  std::vector<hsize_t> tail{static_cast<hsize_t>(n_values)};
  if (vector) tail.push_back(static_cast<hsize_t>(n_components));
  // "Values" stands for all four arrays: when it is absent, the first step creates them together
  // and so fixes the size of every later step.
  const std::vector<hsize_t> values = shape_of(g->id, "Values");
  if (values.empty()) {
    const float zero = 0.0f;
    const double no_time = 0.0;
    if (!create_rows(g->id, "Values", H5T_NATIVE_FLOAT, tail, g->compression, &zero) ||
        !create_rows(g->id, "Times", H5T_NATIVE_DOUBLE, {}, -1, &no_time) ||
        !create_rows(g->id, "Mins", H5T_NATIVE_FLOAT, {}, -1, &zero) ||
        !create_rows(g->id, "Maxs", H5T_NATIVE_FLOAT, {}, -1, &zero))
      return -2;
  } else if (std::vector<hsize_t>(values.begin() + 1, values.end()) != tail) {
    return -3;  // every step of a dataset holds the same number of values
  }
  // Row k of the four arrays describes step k, so each must grow to the same number. A second step
  // gives row 2 everywhere; any other answer means they no longer line up.
  const std::int32_t row = append_row(g->id, "Values");
  if (row < 1 || append_row(g->id, "Times") != row || append_row(g->id, "Mins") != row ||
      append_row(g->id, "Maxs") != row)
    return -2;
  // Step ids count from 1 and HDF5 offsets from 0. The minimum and maximum written here stand
  // until xfsetdatasettimestepminmax_f replaces them.
  const hsize_t at = static_cast<hsize_t>(row - 1);
  if (!write_block(g->id, "Times", H5T_NATIVE_DOUBLE, {at}, {1}, &time) ||
      !write_block(g->id, "Mins", H5T_NATIVE_FLOAT, {at}, {1}, &minimum) ||
      !write_block(g->id, "Maxs", H5T_NATIVE_FLOAT, {at}, {1}, &maximum))
    return -2;
  step_id = row;
  return 0;
}

// Makes only the group and its attributes. The arrays wait for the first step, because the number
// of values is not known here. The parent must be an open group's id, not a file's.
int create_dataset(std::int32_t parent_id, std::string_view path, std::string_view units,
                   std::string_view time_units, std::int32_t compression, bool vector, std::int32_t& dataset_id) {
  silence_hdf5();
  const Group* parent = find_group(parent_id);
  if (parent == nullptr) return -1;
  const hid_t g = create_group_path(parent->id, path_parts(path), vector ? "DATASET VECTOR" : "DATASET SCALAR");
  if (g < 0) return -1;
  // The compression level is kept in the file too, so that xfopengroup_f can restore it for arrays
  // created after a reopen.
  const bool ok = write_text_attribute(g, "DatasetUnits", units) && write_text_attribute(g, "TimeUnits", time_units) &&
                  write_int_attribute(g, "DatasetCompression", compression);
  if (!ok) {
    H5Gclose(g);
    return -2;
  }
  // The parent's file id is passed on so that xfclosefile_f finds groups at any depth.
  dataset_id = remember_group({g, parent->file, vector ? GroupKind::kVector : GroupKind::kScalar, compression});
  return 0;
}

// The file-type marker, as a fixed-length text, both as a root data set and as a root
// attribute: readers of either generation find it.
bool write_file_type(hid_t file) {
  const hid_t type = H5Tcopy(H5T_C_S1);
  H5Tset_size(type, std::char_traits<char>::length(kFileTypeValue));
  H5Tset_strpad(type, H5T_STR_NULLTERM);
  const hid_t space = H5Screate(H5S_SCALAR);
  // Each later step runs only while ok holds, yet every handle that was opened is closed on the
  // way out.
  bool ok = type >= 0 && space >= 0;
  if (ok) {
    const hid_t set = H5Dcreate2(file, kFileTypeName, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    ok = set >= 0 && H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, kFileTypeValue) >= 0;
    if (set >= 0) H5Dclose(set);
  }
  if (ok) {
    // HDF5 keeps attribute names apart from link names, so the root can carry both under one name.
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
  // Truncating replaces an existing file, while the exclusive flag makes HDF5 refuse it.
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
  // The signature is tested before opening, so a missing file or a plain text file ends here with
  // -1. The file type marker is not looked at.
  if (path.empty() || H5Fis_hdf5(path.c_str()) <= 0) return -1;
  const hid_t file = H5Fopen(path.c_str(), read_only ? H5F_ACC_RDONLY : H5F_ACC_RDWR, H5P_DEFAULT);
  if (file < 0) return -1;
  file_id = remember(file);
  return 0;
}

// The id is gone afterwards even if HDF5 reports a failed close, so a second close of it gives -1.
int xfclosefile_f(std::int32_t file_id) {
  const auto it = open_files().find(file_id);
  if (it == open_files().end()) return -1;
  // HDF5 keeps a file open while any of its objects is; a closed file takes its groups along.
  for (auto g = open_groups().begin(); g != open_groups().end();) {
    if (g->second.file == file_id) {
      H5Gclose(g->second.id);
      g = open_groups().erase(g);
    } else {
      ++g;
    }
  }
  const herr_t status = H5Fclose(it->second);
  open_files().erase(it);
  return status < 0 ? -1 : 0;
}

// The name may have one part at most. An existing group is opened whatever its type text says and
// is entered as kMulti; a new one is created with that type.
int xfopenmultidatasetsgroup_f(std::int32_t file_id, std::string_view name, std::int32_t& group_id) {
  silence_hdf5();
  const auto it = open_files().find(file_id);
  const std::vector<std::string> parts = path_parts(name);
  if (it == open_files().end() || parts.size() > 1) return -1;
  hid_t g = -1;
  if (parts.empty()) {
    // "/": the file's root holds the datasets' own root groups.
    g = H5Gopen2(it->second, "/", H5P_DEFAULT);
  } else {
    const htri_t exists = H5Lexists(it->second, parts[0].c_str(), H5P_DEFAULT);
    if (exists > 0) g = H5Gopen2(it->second, parts[0].c_str(), H5P_DEFAULT);
    else if (exists == 0) g = create_group_path(it->second, parts, "MULTI DATASETS");
  }
  if (g < 0) return -1;
  group_id = remember_group({g, file_id, GroupKind::kMulti, -1});
  return 0;
}

int xfcreatescalardataset_f(std::int32_t parent_id, std::string_view path, std::string_view units,
                            std::string_view time_units, std::int32_t compression, std::int32_t& dataset_id) {
  return create_dataset(parent_id, path, units, time_units, compression, false, dataset_id);
}

int xfcreatevectordataset_f(std::int32_t parent_id, std::string_view path, std::string_view units,
                            std::string_view time_units, std::int32_t compression, std::int32_t& dataset_id) {
  return create_dataset(parent_id, path, units, time_units, compression, true, dataset_id);
}

int xfdatasetreftime_f(std::int32_t dataset_id, double julian_day) {
  silence_hdf5();
  const Group* g = find_group(dataset_id);
  if (g == nullptr || (g->kind != GroupKind::kScalar && g->kind != GroupKind::kVector)) return -1;
  char text[32];
  // Eight decimals of a day resolve about a millisecond: 2451545 becomes "2451545.00000000". As
  // the attribute cannot be replaced, a second reference time for the same dataset gives -2.
  std::snprintf(text, sizeof text, "%.8f", julian_day);
  return write_text_attribute(g->id, "Reftime", text) ? 0 : -2;
}

int xfopengroup_f(std::int32_t parent_id, std::string_view path, std::int32_t& group_id) {
  silence_hdf5();
  const Group* parent = find_group(parent_id);
  const std::vector<std::string> parts = path_parts(path);
  if (parent == nullptr || parts.empty()) return -1;
  // Each link on the way must exist: HDF5 reports a missing folder as an error otherwise.
  std::string joined;
  for (const std::string& p : parts) {
    // The path is tested link by link, "Temporal" before "Temporal/Depth".
    joined += (joined.empty() ? "" : "/") + p;
    if (H5Lexists(parent->id, joined.c_str(), H5P_DEFAULT) <= 0) return -1;
  }
  const hid_t g = H5Gopen2(parent->id, joined.c_str(), H5P_DEFAULT);
  if (g < 0) return -1;
  const GroupKind kind = kind_of(g);
  // Kind and compression come from the file's attributes, so a reopened dataset takes further
  // steps as if it had stayed open.
  group_id = remember_group({g, parent->file, kind, read_int_attribute(g, "DatasetCompression", -1)});
  return 0;
}

int xfclosegroup_f(std::int32_t group_id) {
  const auto it = open_groups().find(group_id);
  if (it == open_groups().end()) return -1;
  const herr_t status = H5Gclose(it->second.id);
  open_groups().erase(it);
  return status < 0 ? -1 : 0;
}

int xfinitializescalartimestep_f(std::int32_t dataset_id, double time, std::int32_t n_values, float minimum,
                                 float maximum, std::int32_t& step_id) {
  silence_hdf5();
  return initialize_step(dataset_id, time, n_values, 0, minimum, maximum, step_id);
}

int xfinitializevectortimestep_f(std::int32_t dataset_id, double time, std::int32_t n_values,
                                 std::int32_t n_components, float minimum, float maximum, std::int32_t& step_id) {
  silence_hdf5();
  // Checked here because 0 components would pass in initialize_step as a scalar step when the id
  // names a scalar dataset.
  if (n_components < 1) return -1;
  return initialize_step(dataset_id, time, n_values, n_components, minimum, maximum, step_id);
}

// Step and start count from 1. For a step of 5 values, a portion of 3 at start 1 and one of 2 at
// start 4 fill the row. A portion past the end, or a step not yet started, gives -2.
int xfwritescalartimestepportion_f(std::int32_t dataset_id, std::int32_t step_id, std::int32_t n,
                                   std::int32_t start, const float* values) {
  silence_hdf5();
  const Group* g = find_dataset(dataset_id);
  if (g == nullptr || g->kind != GroupKind::kScalar || step_id < 1 || n < 1 || start < 1 || values == nullptr)
    return -1;
  const bool ok = write_block(g->id, "Values", H5T_NATIVE_FLOAT,
                              {static_cast<hsize_t>(step_id - 1), static_cast<hsize_t>(start - 1)},
                              {1, static_cast<hsize_t>(n)}, values);
  return ok ? 0 : -2;
}

// Values come value by value with the components side by side: 1, -1, 2, -2 are (1, -1) and (2,
// -2). With n_components 1, first_component picks a single component, and values then holds n
// numbers.
int xfwritevectortimestepportion_f(std::int32_t dataset_id, std::int32_t step_id, std::int32_t n,
                                   std::int32_t n_components, std::int32_t start, std::int32_t first_component,
                                   const float* values) {
  silence_hdf5();
  const Group* g = find_dataset(dataset_id);
  if (g == nullptr || g->kind != GroupKind::kVector || step_id < 1 || n < 1 || start < 1 || n_components < 1 ||
      first_component < 1 || values == nullptr)
    return -1;
  const bool ok = write_block(
      g->id, "Values", H5T_NATIVE_FLOAT,
      {static_cast<hsize_t>(step_id - 1), static_cast<hsize_t>(start - 1), static_cast<hsize_t>(first_component - 1)},
      {1, static_cast<hsize_t>(n), static_cast<hsize_t>(n_components)}, values);
  return ok ? 0 : -2;
}

// Works for scalar and vector datasets alike, and the extremes are taken as given, not computed
// from the values. The step must have been started.
int xfsetdatasettimestepminmax_f(std::int32_t dataset_id, std::int32_t step_id, float minimum, float maximum) {
  silence_hdf5();
  const Group* g = find_dataset(dataset_id);
  if (g == nullptr || step_id < 1) return -1;
  const hsize_t at = static_cast<hsize_t>(step_id - 1);
  const bool ok = write_block(g->id, "Mins", H5T_NATIVE_FLOAT, {at}, {1}, &minimum) &&
                  write_block(g->id, "Maxs", H5T_NATIVE_FLOAT, {at}, {1}, &maximum);
  return ok ? 0 : -2;
}

// Activity rows are counted apart from value rows and may have another length, such as 4 flags
// beside 5 values. To keep activity step k beside value step k, the caller starts both for each
// step.
int xfinitializeactivitytimestep_f(std::int32_t dataset_id, std::int32_t n_active, std::int32_t& activity_step_id) {
  silence_hdf5();
  const Group* g = find_dataset(dataset_id);
  if (g == nullptr || n_active < 1) return -1;
  const std::vector<hsize_t> shape = shape_of(g->id, "Active");
  if (shape.empty()) {
    // A portion never written leaves its elements shown rather than hidden.
    const std::uint8_t active = 1;
    if (!create_rows(g->id, "Active", H5T_NATIVE_UINT8, {static_cast<hsize_t>(n_active)}, g->compression, &active))
      return -2;
  } else if (shape.size() != 2 || shape[1] != static_cast<hsize_t>(n_active)) {
    // The first activity step fixes the number of flags; later steps must use the same.
    return -3;
  }
  const std::int32_t row = append_row(g->id, "Active");
  if (row < 1) return -2;
  activity_step_id = row;
  return 0;
}

// Flags are one byte each. Portions may leave gaps: writing 1, 0 at start 1 and 0 at start 4
// leaves the third at its fill, so the row reads 1, 0, 1, 0.
int xfwriteactivitytimestepportion_f(std::int32_t dataset_id, std::int32_t activity_step_id, std::int32_t n,
                                     std::int32_t start, const std::uint8_t* flags) {
  silence_hdf5();
  const Group* g = find_dataset(dataset_id);
  if (g == nullptr || activity_step_id < 1 || n < 1 || start < 1 || flags == nullptr) return -1;
  const bool ok = write_block(g->id, "Active", H5T_NATIVE_UINT8,
                              {static_cast<hsize_t>(activity_step_id - 1), static_cast<hsize_t>(start - 1)},
                              {1, static_cast<hsize_t>(n)}, flags);
  return ok ? 0 : -2;
}

int xmdf_open_file_count() { return static_cast<int>(open_files().size()); }
// Counts table entries, multi-dataset groups included; the same group opened twice counts twice.
int xmdf_open_group_count() { return static_cast<int>(open_groups().size()); }

float xmdf_library_version() { return kFileVersion; }

}  // namespace kivran::xmdf
