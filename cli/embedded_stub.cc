#include "cli/embedded_stub.h"

// KOVESSA_STUB_FILE names the built Kovessa.exe; the assembler copies its bytes into the
// read-only data of this object, and the build recompiles this file whenever it changes.
#ifdef KOVESSA_STUB_FILE
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl kovessa_embedded_stub_begin\n"
    ".hidden kovessa_embedded_stub_begin\n"
    "kovessa_embedded_stub_begin:\n"
    ".incbin \"" KOVESSA_STUB_FILE "\"\n"
    ".globl kovessa_embedded_stub_end\n"
    ".hidden kovessa_embedded_stub_end\n"
    "kovessa_embedded_stub_end:\n"
    ".previous\n");
extern "C" const std::uint8_t kovessa_embedded_stub_begin[];
extern "C" const std::uint8_t kovessa_embedded_stub_end[];
#endif

namespace kovessa::cli {

bool EmbeddedStub(const std::uint8_t*& data, std::size_t& size) {
#ifdef KOVESSA_STUB_FILE
  data = kovessa_embedded_stub_begin;
  size = static_cast<std::size_t>(kovessa_embedded_stub_end - kovessa_embedded_stub_begin);
  return size != 0;
#else
  data = nullptr;
  size = 0;
  return false;
#endif
}

}  // namespace kovessa::cli
