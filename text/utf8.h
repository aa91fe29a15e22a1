// UTF-8 code points in and out, for resource names (UTF-16 in PE files) and name comparisons.
// Decoding is lenient: a cut or malformed sequence yields what its bytes give, never a read past
// the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovessa {

std::vector<std::uint32_t> DecodeUtf8(const std::string& text);
void AppendUtf8(std::string& out, std::uint32_t code);

}  // namespace kovessa
