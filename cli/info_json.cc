#include "cli/info_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "text/code_page.h"

namespace kovessa::cli {

namespace {

// Code page 932 text as UTF-8; bytes of text that does not convert, outside printable ASCII,
// as \xNN.
std::string JsonText(const std::string& cp932) {
  std::string utf8;
  if (Cp932ToUtf8(cp932, utf8)) return utf8;
  std::string shown;
  for (unsigned char c : cp932) {
    if (c >= 0x20 && c < 0x7F) {
      shown.push_back(static_cast<char>(c));
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  return shown;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 0x0F]);
  }
  return hex;
}

}  // namespace

std::string InfoJson(const char* formatName, std::uint32_t blocks, const ContainerHeader& header,
                     const std::string& shownTitle, const char* integrity) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (int i = 0; i < header.fileCount; ++i) {
    const StoredFileEntry& file = header.files[i];
    files.push_back({{"name", JsonText(file.name)}, {"name_hex", Hex(std::string(file.name, file.nameLength))}, {"size", file.size}});
  }
  const nlohmann::ordered_json info = {
      {"format", formatName},
      {"blocks", blocks},
      {"title", JsonText(header.title)},
      {"title_shown", JsonText(shownTitle)},
      {"compressed", header.compressed},
      {"key_length", header.keyLength},
      {"files", files},
      {"integrity", integrity},
  };
  // Every text is valid UTF-8 already; replacing stays a safety net, never an exception.
  return info.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kovessa::cli
