// Progress of the running and recently finished batches, for the browser:
// files done out of the total, and why a file was skipped. Read-only to
// the outside; each batch updates its own entry.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace densora {

class BatchProgress {
 public:
  BatchProgress(uint64_t id, std::string kind, size_t total)
      : id_(id), kind_(std::move(kind)), total_(total) {}

  void FileWritten();
  void FileSkipped(const std::string& file, const std::string& reason);
  void Finish();
  std::string ToJson() const;
  bool finished() const;

 private:
  mutable std::mutex mtx_;
  const uint64_t id_;
  const std::string kind_;
  const size_t total_;
  size_t done_ = 0;
  size_t written_ = 0;
  std::vector<std::pair<std::string, std::string>> skipped_;
  bool finished_ = false;
};

class BatchRegistry {
 public:
  // A new entry for a batch of `total` files ("processing" or "histogram").
  std::shared_ptr<BatchProgress> Start(const std::string& kind, size_t total);
  // The running batches and the most recent finished ones, oldest first.
  std::string ToJson() const;

 private:
  mutable std::mutex mtx_;
  uint64_t next_id_ = 1;
  std::deque<std::shared_ptr<BatchProgress>> batches_;
};

}  // namespace densora
