// The Windows program this tool was built with, carried inside the tool as the stub that
// `kovessa pack` copies. A build without the cross toolchain carries none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa::cli {

// True with the stub's bytes when the build embedded one.
bool EmbeddedStub(const std::uint8_t*& data, std::size_t& size);

}  // namespace kovessa::cli
