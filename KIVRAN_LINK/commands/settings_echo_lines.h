#pragma once
// The line forms of the settings summary, shared by its section writers: section heads,
// "Label == value" lines with their option comments, number texts and the stops.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/control_settings.h"
#include "kivran/real.h"

namespace kivran::commands::echo_detail {

// Number texts: reals by magnitude, reals with more decimals, integers, all trimmed.
std::string num(real value);
std::string precise(double value);
std::string integer(std::int32_t value);
inline std::string on_off(bool on) { return on ? "ON" : "OFF"; }

// Comments that several sections share.
inline constexpr std::string_view kOnDefault = "   ! Options [ {ON} | OFF ]";
inline constexpr std::string_view kOffDefault = "   ! Options [ ON | {OFF} ]";

class EchoWriter {
 public:
  EchoWriter(int log_unit, const ControlSettings& cs, bool units_us)
      : log_unit_(log_unit), cs_(cs), unit_label_(units_us ? "ft" : "m") {}

  const ControlSettings& cs() const { return cs_; }
  // The length unit inside labels: "m" or "ft".
  const std::string& unit() const { return unit_label_; }

  // An empty line, the separator and "! " + title.
  void head(std::string_view title) const;
  void text(std::string_view line) const;
  void blank() const { text(""); }
  // label + " == " + value + comment.
  void set(std::string_view label, std::string_view value, std::string_view comment = {}) const;

  // The console line of a setting the summary cannot report, then the end of the run.
  [[noreturn]] void stop(std::string_view tag) const;
  // A numbered error (one empty line before it) and the end of the run.
  [[noreturn]] void error(std::string_view message) const;
  // A numbered warning (no empty line before it); the summary goes on.
  void warning(std::string_view message) const;

 private:
  int log_unit_;
  const ControlSettings& cs_;
  std::string unit_label_;
};

// Section 11.
void echo_output_section(const EchoWriter& w);
// Sections 12 to 26.
void echo_physics_sections(const EchoWriter& w);

}  // namespace kivran::commands::echo_detail
