// The committed pictures and icon: their exact binary form, the colours they may use, and that
// the drawing program still writes them byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include "tests/unique_temp_folder.h"

namespace kovessa {
namespace {

// Each test reads the committed files into byte vectors and checks header fields, colour tables
// and pixels at fixed offsets, so a size assertion comes first and stops the test before unchecked
// indexing could run past a short file. Picture wraps a bitmap so that pixels and colours can be
// looked up by position and index. LOCKED also supplies the palette that all three bitmaps are
// held to. The last test runs the drawing program into a temporary folder and compares its output
// with the same committed files.
const std::filesystem::path kPictures = KOVESSA_PICTURES_DIR;

// A file that is missing or cannot be opened gives an empty vector, not an error, so callers check
// the size or emptiness themselves.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian: bytes 0E 40 give 0x400E, which is 16398. Reading past the end throws from at(),
// which fails the test instead of reading stray memory.
unsigned U16(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

using Rgb = std::tuple<int, int, int>;

// A bitmap file as windres turns it into a resource: the 14-byte file header is dropped.
struct Picture {
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> resource;

  explicit Picture(const std::string& name) : file(ReadFile(kPictures / (name + ".bmp"))) {
    // A file of 14 bytes or fewer leaves the resource empty, and every lookup below then throws.
    if (file.size() > 14) resource.assign(file.begin() + 14, file.end());
  }
  Rgb Colour(int index) const {
    // The colour table follows the 40-byte header, four bytes an entry in the order blue, green,
    // red, reserved: colour 2 starts at byte 48 and its red is byte 50.
    const std::size_t at = 40 + 4 * static_cast<std::size_t>(index);
    return {resource.at(at + 2), resource.at(at + 1), resource.at(at)};
  }
  // Pixel (x, y) counted from the top-left corner; the rows are stored bottom-up.
  int Index(int x, int y) const { return resource.at(40 + 1024 + static_cast<std::size_t>((108 - y) * 140 + x)); }
};

struct PictureCase {
  const char* name;
  std::uint32_t sizeImage;
  std::uint32_t pixelsPerMetre;
  // An upper bound for the pixel values, not the exact maximum.
  int highestIndex;
};

const PictureCase kPictureCases[] = {
    {"LOCKED", 15260, 3780, 204},
    {"OPEN", 0, 0, 117},
    {"COMBO", 0, 0, 203},
};

TEST(PicturesTest, BitmapsHaveTheResourceFormAndIndexRange) {
  for (const PictureCase& c : kPictureCases) {
    SCOPED_TRACE(c.name);
    const Picture picture(c.name);
    ASSERT_EQ(picture.file.size(), 14u + 16384u);
    const auto& f = picture.file;
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    // The stored size counts the fill bytes at the end too: 14 + 16384.
    EXPECT_EQ(U32(f, 2), 16398u);
    EXPECT_EQ(U32(f, 6), 0u);
    EXPECT_EQ(U32(f, 10), 14u + 40u + 1024u);

    const auto& r = picture.resource;
    EXPECT_EQ(U32(r, 0), 40u);
    EXPECT_EQ(U32(r, 4), 140u);
    EXPECT_EQ(U32(r, 8), 109u);
    EXPECT_EQ(U16(r, 12), 1u);
    EXPECT_EQ(U16(r, 14), 8u);
    EXPECT_EQ(U32(r, 16), 0u);
    EXPECT_EQ(U32(r, 20), c.sizeImage);
    EXPECT_EQ(U32(r, 24), c.pixelsPerMetre);
    EXPECT_EQ(U32(r, 28), c.pixelsPerMetre);
    // Zero colours used means the full 256 for an 8-bit bitmap, hence the 1024-byte table.
    EXPECT_EQ(U32(r, 32), 0u);
    EXPECT_EQ(U32(r, 36), 0u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(r[40 + 4 * i + 3], 0) << "reserved byte of colour " << i;

    int highest = 0;
    for (int y = 0; y < 109; ++y) {
      for (int x = 0; x < 140; ++x) highest = std::max(highest, picture.Index(x, y));
    }
    EXPECT_LE(highest, c.highestIndex);
    // 140 is a multiple of 4, so rows need no padding and the pixels take 140 x 109 = 15260 bytes.
    // They end at 16324, leaving 60 fill bytes up to 16384.
    for (std::size_t i = 40 + 1024 + 15260; i < r.size(); ++i) ASSERT_EQ(r[i], 0) << "fill byte at " << i;
  }
}

// The main window's palette is the first 220 colours of LOCKED; the other pictures are mapped
// onto it, so every colour they show should be there exactly.
TEST(PicturesTest, EveryPictureShowsOnlyColoursOfThePalette) {
  const Picture locked("LOCKED");
  ASSERT_EQ(locked.file.size(), 16398u);
  std::set<Rgb> palette;
  // The set merges repeated colours, so the count below is 1 or 0 however often a colour occurs in
  // the table.
  for (int i = 0; i < 220; ++i) palette.insert(locked.Colour(i));
  for (const PictureCase& c : kPictureCases) {
    SCOPED_TRACE(c.name);
    const Picture picture(c.name);
    ASSERT_EQ(picture.file.size(), 16398u);
    std::set<int> used;
    for (int y = 0; y < 109; ++y) {
      for (int x = 0; x < 140; ++x) used.insert(picture.Index(x, y));
    }
    // This counts distinct indexes; two indexes with the same colour count twice.
    EXPECT_GE(used.size(), 40u) << "a picture of a few flat colours";
    for (int index : used) EXPECT_EQ(palette.count(picture.Colour(index)), 1u) << "colour " << index;
  }
}

// The file list of the opened window lies at (45, 40), 166 x 150 pixels, over a client area of
// about 244 x 204 to 244 x 221; the picture behind its inner part must be the white interior.
TEST(PicturesTest, OpenVaultIsWhiteWhereTheFileListLies) {
  const Picture open("OPEN");
  ASSERT_EQ(open.file.size(), 16398u);
  // Scaled down to 140 x 109, the list covers at least x 26 to 121 and y 21 to 94 for either
  // client height; the loops stay a few pixels inside that.
  for (int y = 24; y <= 92; ++y) {
    for (int x = 29; x <= 118; ++x) {
      const auto [red, green, blue] = open.Colour(open.Index(x, y));
      // The smallest channel decides, so a bright but saturated colour such as (255, 255, 0)
      // fails.
      ASSERT_GE(std::min({red, green, blue}), 200) << "at " << x << ", " << y;
    }
  }
  const Picture locked("LOCKED");
  ASSERT_EQ(locked.file.size(), 16398u);
  // The same point in OPEN lies in the area checked above, where the channels sum to at least 600,
  // so swapped pictures are caught here.
  const auto [red, green, blue] = locked.Colour(locked.Index(70, 60));
  EXPECT_LT(red + green + blue, 150) << "the closed door shows its dark dial in the middle";
}

TEST(PicturesTest, IconHasOneSixteenColourImage) {
  const std::vector<std::uint8_t> ico = ReadFile(kPictures / "kovessa.ico");
  // The image's 744 bytes are a 40-byte header, 64 of colours, 512 of 4-bit pixels and 128 of mask
  // bits; hence the offsets 104 and 616 below.
  ASSERT_EQ(ico.size(), 6u + 16u + 744u);
  EXPECT_EQ(U16(ico, 0), 0u);
  EXPECT_EQ(U16(ico, 2), 1u);
  EXPECT_EQ(U16(ico, 4), 1u);
  EXPECT_EQ(ico[6], 32);
  EXPECT_EQ(ico[7], 32);
  EXPECT_EQ(ico[8], 16);
  EXPECT_EQ(ico[9], 0);
  EXPECT_EQ(U16(ico, 10), 1u);
  EXPECT_EQ(U16(ico, 12), 4u);
  EXPECT_EQ(U32(ico, 14), 744u);
  EXPECT_EQ(U32(ico, 18), 22u);

  const std::vector<std::uint8_t> image(ico.begin() + 22, ico.end());
  EXPECT_EQ(U32(image, 0), 40u);
  EXPECT_EQ(U32(image, 4), 32u);
  // An icon's header gives twice the height, as it counts the colour rows and the mask rows
  // together.
  EXPECT_EQ(U32(image, 8), 64u);
  EXPECT_EQ(U16(image, 12), 1u);
  EXPECT_EQ(U16(image, 14), 4u);
  EXPECT_EQ(U32(image, 16), 0u);
  EXPECT_EQ(U32(image, 32), 0u);

  const Rgb vga[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 16; ++i) {
    const std::size_t at = 40 + 4 * static_cast<std::size_t>(i);
    EXPECT_EQ(Rgb(image[at + 2], image[at + 1], image[at]), vga[i]) << "colour " << i;
    EXPECT_EQ(image[at + 3], 0);
  }

  // Transparent pixels (mask bit set) carry colour 0, so they show what lies behind.
  int opaque = 0;
  std::set<int> colours;
  for (int row = 0; row < 32; ++row) {
    for (int x = 0; x < 32; ++x) {
      // Two pixels share a byte, the left one in the high half: x = 5 reads the low half of byte 2
      // of its row. The mask holds eight pixels a byte, leftmost in the top bit, so x = 5 is bit 2
      // of byte 0. Both parts store their rows in the same order, so no flip is needed.
      const int pixel = (image[104 + row * 16 + x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
      const bool transparent = (image[616 + row * 4 + x / 8] >> (7 - x % 8)) & 1;
      if (transparent) {
        EXPECT_EQ(pixel, 0) << "at " << x << ", row " << row;
      } else {
        ++opaque;
        colours.insert(pixel);
      }
    }
  }
  EXPECT_GT(opaque, 400);
  for (int wanted : {0, 9, 11, 15}) EXPECT_EQ(colours.count(wanted), 1u) << "black, red, yellow and white";
}

TEST(PicturesTest, DrawingProgramWritesTheCommittedFiles) {
  const kovessa::testing::UniqueTempFolder folder("kovessa-pictures");
  // The test does not create this subfolder; the drawing program has to, or the files read below
  // come back empty and differ.
  const std::filesystem::path out = folder.path() / "drawn";
  // The quotes keep a path with spaces as one word for the shell.
  const std::string command = std::string("\"") + KOVESSA_DRAW_PICTURES + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"LOCKED.bmp", "OPEN.bmp", "COMBO.bmp", "kovessa.ico"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> drawn = ReadFile(out / name);
    const std::vector<std::uint8_t> committed = ReadFile(kPictures / name);
    // Without this, a file missing on both sides would compare as equal.
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(drawn == committed) << "run draw_pictures resources/pictures to regenerate";
  }
}

}  // namespace
}  // namespace kovessa
