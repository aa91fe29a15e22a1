// The sample container that the program carries in "BLOCK0" as built: one compressed text file
// under a key that the build sets (KOVESSA_SAMPLE_KEY) and the README prints.
#pragma once

#include <cstddef>
#include <vector>

#include "creator/container_writer.h"

namespace kovessa {

// The resource "BLOCK0" is this many bytes: the stream, then zero bytes.
constexpr std::size_t SAMPLE_BLOCK_SIZE = 768;

ContainerRecipe SampleContainerRecipe(const char* sampleKey);

// The stream padded with zeros to SAMPLE_BLOCK_SIZE.
std::vector<std::uint8_t> SampleBlock0(const char* sampleKey);

}  // namespace kovessa
