// `kovessa info --json`: the container's header as one JSON object, for scripts.
//
//   {"format": "PE32 executable", "blocks": 1, "title": "...", "title_shown": "...",
//    "compressed": true, "key_length": 16,
//    "files": [{"name": "...", "name_hex": "8140...", "size": 412}, ...], "integrity": "present"}
//
// "title" is the whole stored title, "title_shown" the title as the program shows it (its first
// 31 bytes). "name_hex" holds every stored byte of the name, a zero byte too, where "name" ends
// at the first zero as the name on disk does. "integrity" tells whether the container carries
// an integrity record: "none", "present", "damaged" or "unknown_version" (as far as can be told
// without the key).
//
// The field names are stable: fields may be added, never renamed or removed. Texts are the code
// page 932 bytes converted to UTF-8; a text that is not valid code page 932 shows each byte
// outside printable ASCII as \xNN.
#pragma once

#include <cstdint>
#include <string>

#include "container/container_header.h"

namespace kovessa::cli {

// `shownTitle`: the title as ReadTitle gives it.
std::string InfoJson(const char* formatName, std::uint32_t blocks, const ContainerHeader& header,
                     const std::string& shownTitle, const char* integrity = "none");

}  // namespace kovessa::cli
