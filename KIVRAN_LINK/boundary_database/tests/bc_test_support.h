#pragma once
// Fixture of the boundary database tests: the test model copied into the scratch folder
// (its sources made older than anything written later, so caches count as newer), fresh
// module data, and a caller of the exported lookup that holds the caller's buffers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "boundary_database/bc_database.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/terminator.h"
#include "core/text.h"
#include "core/units.h"
#include "core_services_test.h"
#include "kivran/export.h"
#include "kivran/real.h"

extern "C" void EXTRACTBOUNDARYFROMDATABASE(
    std::int32_t* bc_counter, char* description, std::int32_t* check_unit, char* bc_type, kivran::logical4* is_1d,
    const char* node_id, const char* bc_label, char* bc_name, const char* database_file, const char* event_texts,
    const char* event_values, std::int32_t* event_count, kivran::real* column_1, kivran::real* column_2,
    kivran::real* column_3, kivran::real* column_4, std::int32_t* value_count, std::int32_t* capacity,
    std::int32_t* column_count, char* sub_type, char* extra_text, kivran::logical4* size_only,
    kivran::logical4* error_flag, kivran::logical4* zero_before, kivran::logical4* zero_after,
    kivran::logical4* sequential, std::int32_t* database_unit, kivran::logical4* use_cache, std::int32_t* log_unit,
    std::size_t description_len, std::size_t bc_type_len, std::size_t node_id_len, std::size_t bc_label_len,
    std::size_t bc_name_len, std::size_t database_file_len, std::size_t event_texts_len,
    std::size_t event_values_len, std::size_t sub_type_len, std::size_t extra_text_len);

namespace kivran::testing {

namespace bd = kivran::boundary_database;
namespace fs = std::filesystem;

// One caller of the export, with blank-padded texts as a boundary reader holds them.
struct ExportCaller {
  std::int32_t bc_counter = 0;
  std::string description = std::string(1000, ' ');
  std::int32_t check_unit = 0;
  std::string bc_type = "QT";
  bool is_1d = false;
  std::string node_id;
  std::string bc_label = "label";
  std::string bc_name;
  std::string database_file;
  std::vector<std::string> events;  // text, value, text, value, ...
  std::int32_t capacity = 200;
  std::int32_t column_count = 2;
  std::string sub_type = std::string(3, ' ');
  std::string extra_text = std::string(60, ' ');
  bool zero_before = false;
  bool zero_after = false;
  bool sequential = false;
  std::int32_t database_unit = 0;
  bool use_cache = false;
  bool error_flag = false;
  std::int32_t value_count = 0;
  std::vector<real> col[4];

  static std::string padded(const std::string& s, std::size_t n) {
    std::string p = s;
    p.resize(std::max(n, s.size()), ' ');
    return p;
  }
  std::string text(const std::string& s) const { return std::string(core::trim(s)); }

  // One call; returns value_count.
  int call(bool size_only) {
    std::string type = padded(bc_type, 2);
    std::string name = padded(bc_name, 100);
    const std::string node = padded(node_id, 36);
    const std::string label = padded(bc_label, 50);
    const std::string db = padded(database_file, 1000);
    std::string ev_texts;
    std::string ev_values;
    for (std::size_t k = 0; k + 1 < events.size(); k += 2) {
      ev_texts += padded(events[k], 100);
      ev_values += padded(events[k + 1], 100);
    }
    std::int32_t n_events = static_cast<std::int32_t>(events.size() / 2);
    for (auto& c : col) c.assign(static_cast<std::size_t>(std::max(capacity, 1)), real(-1));
    logical4 one_d = to_logical4(is_1d), size = to_logical4(size_only), err = to_logical4(error_flag),
             zb = to_logical4(zero_before), za = to_logical4(zero_after), seq = to_logical4(sequential),
             cache = to_logical4(use_cache);
    std::int32_t log_unit = 0;
    EXTRACTBOUNDARYFROMDATABASE(&bc_counter, description.data(), &check_unit, type.data(), &one_d, node.data(),
                                label.data(), name.data(), db.data(), ev_texts.data(), ev_values.data(), &n_events,
                                col[0].data(), col[1].data(), col[2].data(), col[3].data(), &value_count, &capacity,
                                &column_count, sub_type.data(), extra_text.data(), &size, &err, &zb, &za, &seq,
                                &database_unit, &cache, &log_unit, description.size(), type.size(), node.size(),
                                label.size(), name.size(), db.size(), 100, 100, sub_type.size(), extra_text.size());
    bc_type = type;
    bc_name = name;
    error_flag = is_true(err);
    sequential = is_true(seq);
    return value_count;
  }
  // Points of the last reading call as (column 1, column 2) pairs.
  std::vector<std::pair<double, double>> points() const {
    std::vector<std::pair<double, double>> p;
    for (int k = 0; k < value_count; ++k) p.emplace_back(col[0][static_cast<std::size_t>(k)], col[1][static_cast<std::size_t>(k)]);
    return p;
  }
};

class BcDatabaseTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    core::reset_reader_settings();
    bd::reset_boundary_database();
    model_ = dir_ / "model";
    fs::remove_all(model_);
    fs::copy(fs::path(KIVRAN_TEST_DATA) / "model", model_, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(model_))
      fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::seconds(30));
    caller_.database_file = db();
  }
  std::string db() const { return (model_ / "bc_dbase.csv").string(); }
  std::string model(const std::string& name) const { return (model_ / name).string(); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(model(name)) << text;
    fs::last_write_time(model(name), fs::file_time_type::clock::now() - std::chrono::seconds(30));
  }
  // Runs a path that must end the run through the lookup's own routine; returns the console
  // text it wrote.
  std::string fatal(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out_.str().size();
    bool ended = false;
    try {
      fn();
    } catch (const core::ProcessExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << "the run did not end";
    return out_.str().substr(before);
  }
  // The caller's request as the internal routine takes it (for the fatal paths, which the
  // export turns into the end of the process).
  bd::BoundaryCall internal_call(const ExportCaller& c, bool size_only) {
    bd::BoundaryCall b;
    b.bc_type = c.bc_type;
    b.bc_name = c.bc_name;
    b.node_id = c.node_id;
    b.bc_label = c.bc_label;
    b.database_file = c.database_file;
    for (std::size_t k = 0; k + 1 < c.events.size(); k += 2) {
      b.event_texts.push_back(c.events[k]);
      b.event_values.push_back(c.events[k + 1]);
    }
    b.capacity = c.capacity;
    b.column_count = c.column_count;
    b.size_only = size_only;
    b.use_cache = c.use_cache;
    b.is_1d = c.is_1d;
    for (std::size_t i = 0; i < 4; ++i) {
      store_[i].assign(static_cast<std::size_t>(std::max(c.capacity, 1)), real(0));
      b.column[i] = store_[i];
    }
    return b;
  }

  fs::path model_;
  ExportCaller caller_;
  std::vector<real> store_[4];
};

}  // namespace kivran::testing
