/*
 * Writes each log line to standard error with a local-time prefix and keeps the newest lines,
 * numbered, in a process-wide window that RecentLogLines and LastLogSeq read. All three functions
 * share one mutex-guarded state, so console order, sequence numbers and the window always agree.
 */
#include "io/logger.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>

namespace densora {
namespace {

// Once the window is full, each new line drops the oldest one, so old sequence numbers vanish from
// RecentLogLines.
constexpr size_t kRecentLines = 2000;

struct LogState {
  std::mutex mu;
  uint64_t seq = 0;
  std::deque<LogLine> recent;
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: logged to at exit
  return *state;
}

// The buffer holds the 19-character "YYYY/MM/DD HH:MM:SS" plus its terminator.
std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

}  // namespace

void Log(std::string_view line) {
  LogState& s = State();
  // The clock is read before the lock is taken, so two concurrent lines can carry timestamps in
  // the opposite order to their sequence numbers.
  std::string time = Timestamp();
  std::string out;
  out.reserve(time.size() + line.size() + 2);
  out.append(time).append(" ").append(line).append("\n");
  std::lock_guard<std::mutex> lock(s.mu);
  // One write per line, under the lock, so lines of concurrent requests
  // never interleave.
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  s.recent.push_back(LogLine{++s.seq, std::move(time), std::string(line)});
  if (s.recent.size() > kRecentLines) s.recent.pop_front();
}

void LogFatal(std::string_view line) {
  Log(line);
  std::exit(1);
}

// An `after` of 0 returns the whole window; a value at or above LastLogSeq returns nothing.
std::vector<LogLine> RecentLogLines(uint64_t after) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  std::vector<LogLine> lines;
  for (const LogLine& l : s.recent) {
    if (l.Seq > after) lines.push_back(l);
  }
  return lines;
}

uint64_t LastLogSeq() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.seq;
}

}  // namespace densora
