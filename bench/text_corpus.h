#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovessa {

// Deterministic text-like bytes: words made of syllables drawn with a Zipf-like law, with
// punctuation, capitals after a full stop and lines broken near 72 columns.
std::vector<std::uint8_t> MakeTextCorpus(std::size_t size, std::uint32_t seed);

}  // namespace kovessa
