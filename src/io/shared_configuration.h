// The process's one configuration, shared by every request. Requests never
// read the record while another request changes it: they take a copy.
#pragma once

#include <mutex>
#include <string_view>

#include "core/configuration.h"
#include "core/status.h"

namespace densora {

class SharedConfiguration {
 public:
  explicit SharedConfiguration(const Configuration& cfg) : cfg_(cfg) {}

  // A consistent copy of the current values.
  Configuration Snapshot() const {
    std::lock_guard<std::mutex> lock(Mtx);
    return cfg_;
  }

  // Decodes a JSON object into the record under the lock: keys it names
  // change, the rest keep their values (see json_fields.h).
  Status Decode(std::string_view text);

  // Held by the setup endpoint around snapshot-and-save, so that the file
  // always ends up with the newest values when two changes race.
  std::mutex& SaveMutex() { return save_mtx_; }

 private:
  mutable std::mutex Mtx;
  std::mutex save_mtx_;
  Configuration cfg_;
};

}  // namespace densora
