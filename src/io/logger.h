// The process-wide log: one line per call on standard error, prefixed with
// the local date and time ("2026/12/16 23:22:43 "). Several values in one
// line are separated by single spaces. The fatal form ends the process
// with exit status 1 and is used during start-up only.
//
// The most recent lines are also kept in memory, numbered, so that the
// browser can show them; the console output is unaffected by that.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace densora {

void Log(std::string_view line);

template <typename... Values>
void LogValues(const Values&... values) {
  std::ostringstream out;
  bool first = true;
  ((out << (first ? "" : " ") << values, first = false), ...);
  Log(out.str());
}

[[noreturn]] void LogFatal(std::string_view line);

struct LogLine {
  uint64_t Seq = 0;  // 1 for the first line of the process
  std::string Time;  // the prefix without its trailing blank
  std::string Text;  // the line as logged, without prefix
};

// Lines with a sequence number above `after`, oldest first, from the
// in-memory window of recent lines (older ones are gone).
std::vector<LogLine> RecentLogLines(uint64_t after);

// Sequence number of the newest line so far (0 before the first).
uint64_t LastLogSeq();

}  // namespace densora
