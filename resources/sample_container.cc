/*
 * Builds the sample container in memory. A recipe holding one text file and the given key goes
 * through the container writer, and the resulting stream is brought to the fixed block size, or
 * refused if it is too long.
 */
#include "resources/sample_container.h"

#include <stdexcept>
#include <string>

#include "container/container_context.h"

namespace kovessa {

namespace {

const char WELCOME_TEXT[] =
    "Welcome to Kovessa.\r\n"
    "\r\n"
    "This text came out of a self-decrypting container: one program that carries\r\n"
    "enciphered files in its own resources and gives them back to whoever knows\r\n"
    "the key. You typed the key, chose a directory, and the program deciphered\r\n"
    "this file and wrote it there.\r\n"
    "\r\n"
    "What the container protects: the contents of its files, against casual\r\n"
    "readers. What it does not: the names and sizes of the files, which anyone\r\n"
    "can read. For anything that matters, use a modern authenticated tool.\r\n";

}  // namespace

ContainerRecipe SampleContainerRecipe(const char* sampleKey) {
  ContainerRecipe recipe;
  recipe.banner = "Kovessa self-decrypting container, sample edition.";   // 50 bytes
  recipe.flags = 0x87D0;  // compressed; the low bits are not read
  recipe.description =
      "A sample container: one text file, compressed and enciphered, opened with the sample key.";
  // Pads the 89 characters above with 3 spaces; a text longer than 92 would be cut here without an
  // error.
  recipe.description.resize(92, ' ');
  recipe.title = "Kovessa";
  recipe.key = sampleKey;
  // Set by hand, not measured from sampleKey, so a key of another length needs this changed too.
  recipe.keyLength = 5;
  // The - 1 leaves the literal's terminating zero out of the file.
  recipe.files = {{"Welcome.txt", std::vector<std::uint8_t>(WELCOME_TEXT, WELCOME_TEXT + sizeof WELCOME_TEXT - 1)}};
  return recipe;
}

std::vector<std::uint8_t> SampleBlock0(const char* sampleKey) {
  std::vector<std::uint8_t> stream = WriteContainerStream(SampleContainerRecipe(sampleKey));
  // Must come before the resize, which would otherwise cut off the stream's end silently. Exactly
  // 768 bytes still fits; a 700-byte stream gets 68 zeros.
  if (stream.size() > SAMPLE_BLOCK_SIZE) {
    throw std::length_error("the sample container does not fit its block");
  }
  stream.resize(SAMPLE_BLOCK_SIZE, 0);
  return stream;
}

}  // namespace kovessa
