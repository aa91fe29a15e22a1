// The container key as the user gives it (-k, --key-file, or typed on the terminal without
// echo), checked against the open container. Shared by the commands that open a container with
// its key.
#pragma once

#include <string>

#include "container/key_check.h"
#include "container/session.h"

namespace kovessa::cli {

struct KeySource {
  bool keyGiven = false;  // -k was given
  std::string key;        // UTF-8, from -k
  std::string keyFile;    // --key-file
  bool quiet = false;
};

// The key as UTF-8 text the way `source` says: from -k, from the key file, or typed without echo
// at `prompt` when standard input is a terminal (and typed again, to be compared, with
// `askTwice`). Prints why and returns false when there is none. The caller wipes `typed`
// (WipeText) once it is done with it.
bool ObtainKeyText(const KeySource& source, const std::string& prompt, bool askTwice, std::string& typed);

// The padded key from UTF-8 text: converted to code page 932 and cut to 16 bytes, as the key
// field of the Windows program takes it. Prints why and returns false when it cannot be.
bool PadTypedKey(const std::string& typed, bool quiet, char padded[KEY_BUFFER_SIZE]);

// Tries at a key typed at the terminal before the run ends with a wrong key.
constexpr int KEY_TRIES = 3;

// Reads the title of the session's container ("BLOCK0" open), obtains the key (the prompt names
// the title), pads it and unlocks the session with it; a key typed at the terminal is asked
// again after a wrong one, up to KEY_TRIES times. The session is left unlocked when the key is
// accepted. Returns 0 then; else prints why and returns EXIT_WRONG_KEY or EXIT_UNUSABLE. Every
// copy of the key made on the way is wiped, and so is `source.key`.
int UnlockContainer(KeySource& source, const std::string& containerPath, ContainerSession& session);

}  // namespace kovessa::cli
