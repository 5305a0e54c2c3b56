/*
 * Decodes JSON into the shared configuration while holding the lock that Snapshot also takes.
 */
#include "io/shared_configuration.h"

#include "io/config_file.h"

namespace densora {

Status SharedConfiguration::Decode(std::string_view text) {
  std::lock_guard<std::mutex> lock(Mtx);
  return DecodeConfiguration(text, &cfg_);
}

}  // namespace densora
