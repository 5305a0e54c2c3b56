/*
 * Keeps thread-safe progress counts for each batch and a registry that numbers the batches and
 * writes them out as JSON. Each BatchProgress guards its fields with its own mutex. The registry
 * holds its mutex while it calls its entries' locking methods, so locks are always taken registry
 * first, then entry. Start also trims the oldest finished entries.
 */
#include "batch/batch_progress.h"

#include "io/json_fields.h"

namespace densora {

namespace {
// Start keeps this many finished batches; running ones are never removed.
constexpr size_t kKeptBatches = 10;
}

void BatchProgress::FileWritten() {
  std::lock_guard<std::mutex> lock(mtx_);
  // done_ counts files written and skipped, while written_ counts only successes.
  ++done_;
  ++written_;
}

void BatchProgress::FileSkipped(const std::string& file, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mtx_);
  ++done_;
  // The skip list holds at most 1000 entries. Later skips still raise done_ but are not listed.
  if (skipped_.size() < 1000) skipped_.emplace_back(file, reason);
}

void BatchProgress::Finish() {
  std::lock_guard<std::mutex> lock(mtx_);
  finished_ = true;
}

bool BatchProgress::finished() const {
  std::lock_guard<std::mutex> lock(mtx_);
  return finished_;
}

std::string BatchProgress::ToJson() const {
  std::lock_guard<std::mutex> lock(mtx_);
  // Only the kind text goes through JsonQuote; the numbers are written bare.
  std::string out = "{\"id\":" + std::to_string(id_) + ",\"kind\":" + JsonQuote(kind_) +
                    ",\"total\":" + std::to_string(total_) + ",\"done\":" + std::to_string(done_) +
                    ",\"written\":" + std::to_string(written_) + ",\"skipped\":[";
  for (size_t i = 0; i < skipped_.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"file\":" + JsonQuote(skipped_[i].first) +
           ",\"reason\":" + JsonQuote(skipped_[i].second) + "}";
  }
  out += "],\"finished\":";
  out += finished_ ? "true" : "false";
  out += '}';
  return out;
}

std::shared_ptr<BatchProgress> BatchRegistry::Start(const std::string& kind, size_t total) {
  std::lock_guard<std::mutex> lock(mtx_);
  // Ids start at 1 and only increase, so they are never reused.
  auto p = std::make_shared<BatchProgress>(next_id_++, kind, total);
  batches_.push_back(p);
  // Forget the oldest finished batches beyond the few the page may show.
  size_t finished = 0;
  // Finished entries are counted first, then erased from the front, oldest first. For example,
  // with 12 finished, the first two finished entries met are removed.
  for (const auto& b : batches_) finished += b->finished() ? 1 : 0;
  for (auto it = batches_.begin(); it != batches_.end() && finished > kKeptBatches;) {
    if ((*it)->finished()) {
      it = batches_.erase(it);
      --finished;
    } else {
      ++it;
    }
  }
  // Through the shared pointer, the batch's own handle stays valid even after the registry drops
  // the entry.
  return p;
}

std::string BatchRegistry::ToJson() const {
  std::lock_guard<std::mutex> lock(mtx_);
  std::string out = "[";
  for (size_t i = 0; i < batches_.size(); ++i) {
    if (i > 0) out += ',';
    out += batches_[i]->ToJson();
  }
  out += ']';
  return out;
}

}  // namespace densora
