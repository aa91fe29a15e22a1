// Run under Wine by run_wine.sh, built for both Windows programs' targets (x86-64 and i686): the
// cipher's paths must decipher as the published vectors say, and agree with each other over
// random keys, lengths and unaligned buffers, on the stacks and heaps these builds give. Prints
// which path a new context takes, so the script can hold it to what the processor offers.
//   blowfish_paths.exe        exit status 0 when every check passed
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <windows.h>

#include "cipher/blowfish.h"

namespace {

using kovessa::BlowfishContext;
using kovessa::BlowfishPath;

int failures = 0;

void Check(bool good, const char* what, int trial) {
  if (!good) {
    std::printf("FAIL: %s (trial %d)\n", what, trial);
    ++failures;
  }
}

// The published vector for key 0x0123456789ABCDEF: ciphertext 0x61F9C3802281B096 gives the plain
// block 0x1111111111111111; each half in memory least significant byte first.
void CheckPublishedVector() {
  const std::uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const std::uint8_t cipherBlock[8] = {0x80, 0xC3, 0xF9, 0x61, 0x96, 0xB0, 0x81, 0x22};
  BlowfishContext context;
  kovessa::BlowfishSetKey(context, key, sizeof key);
  for (const BlowfishPath path : {BlowfishPath::Plain, BlowfishPath::BytePlanes}) {
    if (!kovessa::BlowfishUsePath(context, path)) continue;
    // 64 copies, so that the wide path takes the whole buffer.
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 64; ++i) data.insert(data.end(), cipherBlock, cipherBlock + 8);
    kovessa::DecryptBuffer(context, data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
    bool good = true;
    for (const std::uint8_t b : data) good = good && b == 0x11;
    Check(good, path == BlowfishPath::Plain ? "published vector, plain path"
                                            : "published vector, byte-plane path", 0);
  }
}

// Random keys and lengths (one, two and more wide groups and their leftovers), in place at odd
// addresses and into another buffer: the byte-plane path must give the plain path's bytes.
void CheckPathsAgree() {
  std::mt19937 random(2126);
  for (int trial = 0; trial < 300; ++trial) {
    std::uint8_t key[16];
    const std::uint16_t keyLength = static_cast<std::uint16_t>(1 + random() % 16);
    for (auto& b : key) b = static_cast<std::uint8_t>(random());
    BlowfishContext plain;
    BlowfishContext wide;
    kovessa::BlowfishSetKey(plain, key, keyLength);
    kovessa::BlowfishSetKey(wide, key, keyLength);
    kovessa::BlowfishUsePath(plain, BlowfishPath::Plain);
    if (!kovessa::BlowfishUsePath(wide, BlowfishPath::BytePlanes)) return;

    const std::size_t size = 8 * (trial % 5 == 0 ? 1 + random() % 4096 : 1 + random() % 400);
    const std::size_t offset = 1 + trial % 7;
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> expected = data;
    kovessa::DecryptBuffer(plain, expected.data(), expected.data(), static_cast<std::uint32_t>(size));

    std::vector<std::uint8_t> inPlace(size + offset);
    std::memcpy(inPlace.data() + offset, data.data(), size);
    kovessa::DecryptBuffer(wide, inPlace.data() + offset, inPlace.data() + offset,
                           static_cast<std::uint32_t>(size));
    Check(std::memcmp(inPlace.data() + offset, expected.data(), size) == 0, "in place", trial);

    std::vector<std::uint8_t> copy(size);
    kovessa::DecryptBuffer(wide, data.data(), copy.data(), static_cast<std::uint32_t>(size));
    Check(copy == expected, "into another buffer", trial);
  }
}

DWORD WINAPI CheckOnThread(void*) {
  CheckPathsAgree();
  return 0;
}

}  // namespace

int main() {
  const bool wide = kovessa::FastestBlowfishPath() == BlowfishPath::BytePlanes;
  std::printf("path: %s\n", wide ? "byte planes" : "plain");
  CheckPublishedVector();
  CheckPathsAgree();
  // Once more on a thread of its own: its stack is set up by the system, not by the start-up
  // code of the program.
  HANDLE second = CreateThread(nullptr, 0, CheckOnThread, nullptr, 0, nullptr);
  Check(second != nullptr, "a second thread", 0);
  if (second != nullptr) {
    WaitForSingleObject(second, INFINITE);
    CloseHandle(second);
  }
  std::printf("%s\n", failures == 0 ? "all paths agree" : "paths disagree");
  return failures == 0 ? 0 : 1;
}
