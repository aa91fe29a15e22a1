// `kovessa info --json`: the container's header as one JSON object, for scripts.
//
//   {"format": "PE32 executable", "blocks": 1, "title": "...", "compressed": true,
//    "key_length": 16, "files": [{"name": "...", "name_hex": "8140...", "size": 412}, ...],
//    "integrity": "present"}
//
// The field names are stable: fields may be added, never renamed or removed. Texts are the code
// page 932 bytes converted to UTF-8; a text that is not valid code page 932 shows each byte
// outside printable ASCII as \xNN. "name_hex" holds the stored name's bytes exactly.
// "integrity" tells whether the container carries an integrity record: "none", "present",
// "damaged" or "unknown_version" (as far as can be told without the key).
#pragma once

#include <cstdint>
#include <string>

#include "container/container_header.h"

namespace kovessa::cli {

std::string InfoJson(const char* formatName, std::uint32_t blocks, const ContainerHeader& header,
                     const char* integrity = "none");

}  // namespace kovessa::cli
