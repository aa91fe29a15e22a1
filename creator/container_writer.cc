#include "creator/container_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cipher/blowfish.h"
#include "container/key_check.h"
#include "container/container_context.h"
#include "container/name_key.h"
#include "creator/ecb_encrypt.h"
#include "creator/lzss_encoder.h"
#include "creator/name_scramble.h"

namespace kovessa {

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  if (text.size() > 255) {
    throw std::invalid_argument("a header text is longer than 255 bytes");
  }
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Appends `plain` enciphered, with zero fill up to a whole number of blocks.
void PutEnciphered(std::vector<std::uint8_t>& out, const BlowfishContext& cipher,
                   const std::vector<std::uint8_t>& plain) {
  const std::size_t start = out.size();
  out.insert(out.end(), plain.begin(), plain.end());
  out.resize(start + RoundUpToBlock(static_cast<std::uint32_t>(plain.size())), 0);
  EncryptBuffer(cipher, out.data() + start, out.data() + start, static_cast<std::uint32_t>(out.size() - start));
}

}  // namespace

std::vector<std::uint8_t> WriteContainerStream(const ContainerRecipe& recipe) {
  const char* nameKey = recipe.nameKey.empty() ? BuildNameKey() : recipe.nameKey.c_str();
  if (recipe.key.size() > PADDED_KEY_LENGTH || recipe.key.find('\0') != std::string::npos) {
    throw std::invalid_argument("a key has 0 to 16 bytes and no zero byte");
  }
  if (recipe.keyLength < 1 || recipe.keyLength > MAX_KEY_LENGTH) {
    throw std::invalid_argument("the key length lies outside 1 to 16");
  }
  if (recipe.files.size() > 0xFFFF) {
    throw std::invalid_argument("too many files");
  }

  char padded[KEY_BUFFER_SIZE] = {};
  std::memcpy(padded, recipe.key.data(), recipe.key.size());
  PadKey(padded);
  std::uint8_t cipherKey[KEY_BUFFER_SIZE];
  PackKey(cipherKey, reinterpret_cast<const std::uint8_t*>(padded), recipe.keyLength);
  BlowfishContext cipher;
  BlowfishSetKey(cipher, cipherKey, recipe.keyLength);

  const bool compressed = (recipe.flags & COMPRESSED_FLAG) != 0;
  std::vector<std::vector<std::uint8_t>> stored;
  stored.reserve(recipe.files.size());
  for (const ContainerFile& file : recipe.files) {
    if (file.name.size() > MAX_STORED_NAME_LENGTH) {
      throw std::invalid_argument("a stored name is longer than 255 bytes");
    }
    const bool encode = compressed && !file.storedAsGiven;
    stored.push_back(encode ? LzssEncode(file.data.data(), file.data.size()) : file.data);
  }

  std::vector<std::uint8_t> out;
  PutText(out, recipe.banner);
  PutU16(out, recipe.flags);
  PutText(out, recipe.description);
  PutText(out, recipe.title);
  PutU16(out, recipe.keyLength);
  PutU16(out, static_cast<std::uint16_t>(recipe.files.size()));
  for (const ContainerFile& file : recipe.files) {
    PutU16(out, static_cast<std::uint16_t>(file.name.size()));
  }
  for (const ContainerFile& file : recipe.files) {
    const std::string scrambled = ScrambleName(file.name, nameKey);
    out.insert(out.end(), scrambled.begin(), scrambled.end());
  }
  for (const auto& bytes : stored) {
    PutU32(out, static_cast<std::uint32_t>(bytes.size()));
  }
  PutU16(out, recipe.reservedWord);
  std::uint8_t checkBlock[CHECK_BLOCK_LENGTH];
  EncryptBuffer(cipher, reinterpret_cast<const std::uint8_t*>(padded), checkBlock, CHECK_BLOCK_LENGTH);
  out.insert(out.end(), checkBlock, checkBlock + CHECK_BLOCK_LENGTH);
  if (out.size() > BLOCK_SPAN) {
    throw std::invalid_argument("the header does not fit in the first block");
  }
  for (const auto& bytes : stored) {
    PutEnciphered(out, cipher, bytes);
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> CutIntoBlocks(const std::vector<std::uint8_t>& stream) {
  std::vector<std::vector<std::uint8_t>> blocks;
  std::size_t start = 0;
  do {
    const std::size_t length = std::min(BLOCK_SPAN, stream.size() - start);
    blocks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(start),
                        stream.begin() + static_cast<std::ptrdiff_t>(start + length));
    start += length;
  } while (start < stream.size());
  return blocks;
}

MemoryBlockSource MakeContainerBlocks(const ContainerRecipe& recipe) {
  MemoryBlockSource source;
  source.SetBlocks(CutIntoBlocks(WriteContainerStream(recipe)));
  return source;
}

}  // namespace kovessa
