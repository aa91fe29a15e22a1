// The container key as the user gives it (-k, --key-file, or typed on the terminal without
// echo), checked against the open container. Shared by the commands that open a container with
// its key.
#pragma once

#include <string>

#include "container/container_context.h"

namespace kovessa::cli {

struct KeySource {
  bool keyGiven = false;  // -k was given
  std::string key;        // UTF-8, from -k
  std::string keyFile;    // --key-file
  bool quiet = false;
};

// Obtains the key, pads it and checks it against `context` (title read, "BLOCK0" open), which
// is left keyed when it is accepted. Returns 0 then; else prints why and returns EXIT_WRONG_KEY
// or EXIT_UNUSABLE. Every copy of the key made on the way is cleared.
int UnlockContainer(const KeySource& source, const std::string& containerPath, ContainerContext& context);

}  // namespace kovessa::cli
