// Checks the resources of the built Kovessa.exe, read from the file with the project's own PE
// reader: the texts (as code page 932 bytes), the menu, the dialog templates, the pictures, the
// icon, the container blocks and the rename program.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/code_page.h"
#include "executable/pe_resources.h"

namespace kovessa {
namespace {

// Window and control styles, as <windows.h> defines them.
constexpr std::uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
constexpr std::uint32_t DS_MODALFRAME = 0x80, DS_SETFONT = 0x40;
constexpr std::uint32_t BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, SS_LEFT = 0, SS_ICON = 3;
constexpr std::uint32_t ES_PASSWORD = 0x20, ES_AUTOHSCROLL = 0x80;
constexpr std::uint32_t LBS_NOTIFY = 1, LBS_SORT = 2, LBS_NOINTEGRALHEIGHT = 0x100;
constexpr std::uint32_t CHILD = WS_CHILD | WS_VISIBLE;
constexpr std::uint32_t LIST = LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(reader_.IsOpen()) << KOVESSA_WINDOWS_EXE;
    ASSERT_EQ(ReadPeImage(reader_, image_), PeHeaderStatus::Ok);
  }

  // The bytes of a resource; empty when it is missing.
  std::vector<std::uint8_t> Resource(const char* type, const char* name) {
    ResourceLocation location;
    if (FindPeResource(reader_, image_, type, name, location) != ResourceStatus::Ok) {
      return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(location.size));
    EXPECT_TRUE(reader_.Read(location.offset, bytes.data(), bytes.size()));
    return bytes;
  }

  FileByteReader reader_{KOVESSA_WINDOWS_EXE};
  PeImage image_;
};

std::uint16_t U16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return offset + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8) : 0;
}
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return U16(bytes, offset) | static_cast<std::uint32_t>(U16(bytes, offset + 2)) << 16;
}

// UTF-16 code units to UTF-8 (the texts hold no characters outside the first plane).
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | unit >> 6);
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | unit >> 12);
      out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

// The code page 932 bytes of a UTF-8 text.
std::string Cp932(const std::string& utf8) {
  std::string bytes;
  EXPECT_TRUE(Utf8ToCp932(utf8, bytes)) << utf8;
  return bytes;
}

// A zero-terminated UTF-16 text at `offset`, or an ordinal (0xFFFF, n) given as "#n".
std::string SzOrOrd(const std::vector<std::uint8_t>& bytes, std::size_t& offset) {
  if (U16(bytes, offset) == 0xFFFF) {
    const std::uint16_t number = U16(bytes, offset + 2);
    offset += 4;
    return "#" + std::to_string(number);
  }
  std::u16string text;
  while (offset + 2 <= bytes.size() && U16(bytes, offset) != 0) {
    text += static_cast<char16_t>(U16(bytes, offset));
    offset += 2;
  }
  offset += 2;
  return Utf8(text);
}

TEST_F(ProgramResources, StringTableHoldsTheTextsAsCodePage932Bytes) {
  const std::vector<std::pair<int, std::string>> expected = {
      {2, "不正な暗号鍵です"},
      {3, "復号化したﾌｧｲﾙをﾃﾞｨｽｸから削除しますか?(これらはKovessaの中には残ります｡)"},
      {4, "これはこのﾌｧｲﾙを暗号化するときに使用された暗号鍵ではありません｡(大文字､小文字は異なる文字として扱われます｡)"},
      {5, "削除の確認"},
      {6, "ｴﾗｰの通知"},
      {7, "選択されたﾃﾞｰﾀが読み込めません｡  このﾌｧｲﾙは破壊されていて､修復不版す｡"},
      {8, "このﾃﾞｨﾚｸﾄﾘは正しく表示されていません｡ｷｰﾎﾞｰﾄﾞを使わずに､一覧から選択してください｡"},
      {9, "警告ﾒｯｾｰｼﾞ"},
      {10, "同一名のﾌｧｲﾙが書き込みﾃﾞｨﾚｸﾄﾘに存在します｡上書きしますか?  "},
      {11, "上書きしますか?"},
      {12, "Kovessa内のﾌｧｲﾙは復号化されました｡全ﾌｧｲﾙ名が､開いたKovessaｳｨﾝﾄﾞｳ内に表示されています｡"},
      {13, "自己復号化完了"},
      {14, "指定のﾃﾞｨﾚｸﾄﾘへ書き込めません｡書き込み先のﾄﾞﾗｲﾌﾞがﾘｰﾄﾞｵﾝﾘｰになっているか､ﾃﾞｨｽｸが一杯です｡"},
      {15, "Kovessa内のﾌｧｲﾙと同一名のﾌｧｲﾙが書き込みﾃﾞｨﾚｸﾄﾘに存在します｡\nｼｮｰﾄﾌｧｲﾙ名を作成しました｡"},
  };
  // Ids 0 to 15 form the first block of the table: 16 counted UTF-16 strings.
  const std::vector<std::uint8_t> block = Resource("#6", "#1");
  ASSERT_FALSE(block.empty());
  std::vector<std::string> texts;
  std::size_t offset = 0;
  for (int id = 0; id < 16; ++id) {
    const std::uint16_t length = U16(block, offset);
    offset += 2;
    std::u16string text;
    for (std::uint16_t k = 0; k < length; ++k, offset += 2) {
      text += static_cast<char16_t>(U16(block, offset));
    }
    std::string bytes;
    ASSERT_TRUE(Utf8ToCp932(Utf8(text), bytes)) << "text " << id << " has no code page 932 form";
    texts.push_back(bytes);
  }
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], "");
  for (const auto& [id, text] : expected) {
    EXPECT_EQ(texts[id], Cp932(text)) << "text " << id;
  }
  // Spot checks of the bytes themselves: half-width forms, a second byte 0x5C, the line feed.
  EXPECT_EQ(texts[4].size(), 107u);
  EXPECT_EQ(texts[6].substr(0, 3), "\xB4\xD7\xB0");                  // "ｴﾗｰ"
  EXPECT_NE(texts[8].find("\x95\x5C\x8E\xA6"), std::string::npos);  // "表示"
  EXPECT_EQ(texts[10].substr(texts[10].size() - 3), "?  ");
  EXPECT_NE(texts[15].find("\xA1\n\xBC"), std::string::npos);       // "｡", line feed, "ｼ"
}

TEST_F(ProgramResources, MenuHasTheThreeCommandsInOrder) {
  const std::vector<std::uint8_t> menu = Resource("#4", "#102");
  ASSERT_GE(menu.size(), 4u);
  EXPECT_EQ(U32(menu, 0), 0u);  // classic template, no header bytes
  std::size_t offset = 4;
  const std::vector<std::pair<int, std::string>> expected = {
      {40001, "ﾛｯｸ解除(&U)"}, {40003, "説明(&I)"}, {40002, "終了(&E)"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::uint16_t flags = U16(menu, offset);
    EXPECT_EQ(flags & ~0x80u, 0u) << "item " << i << " is a plain command";
    EXPECT_EQ((flags & 0x80) != 0, i + 1 == expected.size()) << "only the last item ends the menu";
    EXPECT_EQ(U16(menu, offset + 2), expected[i].first);
    offset += 4;
    EXPECT_EQ(SzOrOrd(menu, offset), expected[i].second);
  }
}

struct Control {
  int id;
  std::string className;
  int x, y, width, height;
  std::uint32_t style;
  std::string text;
};

struct DialogCase {
  const char* name;
  int x, y, width, height;
  std::string caption;
  std::vector<Control> controls;
};

const std::string ABOUT_4 = "Kovessa ﾌﾟﾛｼﾞｪｸﾄ: ﾌﾘｰｿﾌﾄｳｪｱです｡\n(連絡先と最新版はﾌﾟﾛｸﾞﾗﾑに付属のREADMEをご覧ください｡)";

const DialogCase DIALOGS[] = {
    {"#103", 0, 0, 206, 185, "Kovessaについて",
     {{1, "BUTTON", 74, 166, 50, 14, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"},
      {-1, "STATIC", 5, 7, 151, 45, CHILD | SS_LEFT | WS_GROUP,
       "このﾌｧｲﾙはKovessaで作成された自己復号型ﾌｧｲﾙです｡このﾌｧｲﾙのﾛｯｸに使用されたのと同一の8-16文字までの暗号鍵を入力することにより､復号化できます｡"},
      {-1, "STATIC", 5, 56, 194, 31, CHILD | SS_LEFT | WS_GROUP,
       "ﾛｯｸ解除ﾒﾆｭｰを押して､暗号鍵を入力してください｡Kovessaﾌﾟﾛｸﾞﾗﾑを持っていなくても､ﾌｧｲﾙ内容が復号化されてﾃﾞｨﾚｸﾄﾘに書き込まれます｡"},
      {-1, "STATIC", 4, 89, 195, 39, CHILD | SS_LEFT | WS_GROUP,
       "自己復号型ﾌｧｲﾙの転送は､無償で行なうことができます｡Kovessaの自己復号型ファイルを作成するには､Kovessaﾌﾟﾛｸﾞﾗﾑを入手してください｡ﾊﾟｿｺﾝｼｮｯﾌﾟでご購入いただけます｡"},
      {-1, "STATIC", 5, 130, 197, 25, CHILD | SS_LEFT | WS_GROUP, ABOUT_4},
      {-1, "STATIC", 169, 12, 18, 20, CHILD | SS_ICON, "#101"}}},
    {"#104", 10, 10, 127, 98, "ﾛｯｸ解除",
     {{1000, "EDIT", 20, 42, 85, 12, CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, ""},
      {1, "BUTTON", 6, 74, 50, 14, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"},
      {2, "BUTTON", 70, 74, 50, 14, CHILD | BS_PUSHBUTTON | WS_TABSTOP, "ｷｬﾝｾﾙ"}}},
    {"#105", 10, 10, 185, 142, "復号化したﾌｧｲﾙの保存ﾃﾞｨﾚｸﾄﾘ選択",
     {{1001, "EDIT", 10, 7, 120, 12, CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, ""},
      {1002, "LISTBOX", 10, 40, 88, 96, CHILD | LIST, ""},
      {1003, "LISTBOX", 110, 41, 64, 44, CHILD | LIST, ""},
      {1, "BUTTON", 118, 94, 50, 14, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"},
      {2, "BUTTON", 118, 118, 50, 14, CHILD | BS_PUSHBUTTON | WS_TABSTOP, "ｷｬﾝｾﾙ"},
      {-1, "STATIC", 150, 4, 18, 20, CHILD | SS_ICON, "#101"},
      {-1, "STATIC", 10, 26, 40, 8, CHILD | SS_LEFT | WS_GROUP, "ﾃﾞｨﾚｸﾄﾘ:"},
      {-1, "STATIC", 111, 26, 60, 8, CHILD | SS_LEFT | WS_GROUP, "ﾄﾞﾗｲﾌﾞ:"}}},
};

// A control class as stored (an ordinal of a predefined class, or its name in any case).
std::string ClassName(std::string stored) {
  if (stored == "#128") return "BUTTON";
  if (stored == "#129") return "EDIT";
  if (stored == "#130") return "STATIC";
  if (stored == "#131") return "LISTBOX";
  for (char& c : stored) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return stored;
}

TEST_F(ProgramResources, DialogTemplatesAreExact) {
  for (const DialogCase& expected : DIALOGS) {
    SCOPED_TRACE(expected.name);
    const std::vector<std::uint8_t> dialog = Resource("#5", expected.name);
    ASSERT_GE(dialog.size(), 18u);
    EXPECT_EQ(U32(dialog, 0), WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    ASSERT_EQ(U16(dialog, 8), expected.controls.size());
    EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, 10)), expected.x);
    EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, 12)), expected.y);
    EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, 14)), expected.width);
    EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, 16)), expected.height);
    std::size_t offset = 18;
    EXPECT_EQ(SzOrOrd(dialog, offset), "");  // no menu
    EXPECT_EQ(SzOrOrd(dialog, offset), "");  // the standard dialog class
    EXPECT_EQ(SzOrOrd(dialog, offset), expected.caption);
    EXPECT_EQ(U16(dialog, offset), 10u);     // points
    offset += 2;
    EXPECT_EQ(SzOrOrd(dialog, offset), "ＭＳ Ｐゴシック");
    for (const Control& control : expected.controls) {
      SCOPED_TRACE(control.id);
      offset = (offset + 3) & ~std::size_t{3};
      EXPECT_EQ(U32(dialog, offset), control.style);
      EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, offset + 8)), control.x);
      EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, offset + 10)), control.y);
      EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, offset + 12)), control.width);
      EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, offset + 14)), control.height);
      EXPECT_EQ(static_cast<std::int16_t>(U16(dialog, offset + 16)), control.id);
      offset += 18;
      EXPECT_EQ(ClassName(SzOrOrd(dialog, offset)), control.className);
      EXPECT_EQ(SzOrOrd(dialog, offset), control.text);
      offset += 2 + U16(dialog, offset);  // creation data
    }
  }
}

TEST_F(ProgramResources, PicturesHaveTheirExactForm) {
  struct Picture {
    const char* name;
    std::uint32_t sizeImage;
    std::int32_t resolution;
  };
  for (const Picture& picture : {Picture{"LOCKED", 15260, 3780}, Picture{"OPEN", 0, 0}, Picture{"COMBO", 0, 0}}) {
    SCOPED_TRACE(picture.name);
    const std::vector<std::uint8_t> bitmap = Resource("#2", picture.name);
    ASSERT_EQ(bitmap.size(), 16384u);
    EXPECT_EQ(U32(bitmap, 0), 40u);
    EXPECT_EQ(U32(bitmap, 4), 140u);
    EXPECT_EQ(U32(bitmap, 8), 109u);
    EXPECT_EQ(U16(bitmap, 12), 1u);
    EXPECT_EQ(U16(bitmap, 14), 8u);
    EXPECT_EQ(U32(bitmap, 16), 0u);
    EXPECT_EQ(U32(bitmap, 20), picture.sizeImage);
    EXPECT_EQ(static_cast<std::int32_t>(U32(bitmap, 24)), picture.resolution);
    EXPECT_EQ(static_cast<std::int32_t>(U32(bitmap, 28)), picture.resolution);
    EXPECT_EQ(U32(bitmap, 32), 0u);
    const std::size_t tail = 40 + 1024 + 15260;
    EXPECT_EQ(std::vector<std::uint8_t>(bitmap.begin() + tail, bitmap.end()), std::vector<std::uint8_t>(60, 0));
  }
}

TEST_F(ProgramResources, IconHasOneImageOf744Bytes) {
  const std::vector<std::uint8_t> group = Resource("#14", "#101");
  ASSERT_EQ(group.size(), 6u + 14u);
  EXPECT_EQ(U16(group, 4), 1u);                     // one image
  EXPECT_EQ(group[6], 32);                          // width
  EXPECT_EQ(group[7], 32);                          // height
  EXPECT_EQ(group[8], 16);                          // colours
  EXPECT_EQ(U16(group, 12), 4u);                    // bits per pixel
  EXPECT_EQ(U32(group, 14), 744u);
  EXPECT_EQ(U16(group, 18), 1u);                    // icon 1
  const std::vector<std::uint8_t> icon = Resource("#3", "#1");
  ASSERT_EQ(icon.size(), 744u);
  EXPECT_EQ(U32(icon, 0), 40u);
  EXPECT_EQ(U32(icon, 8), 64u);
  EXPECT_EQ(U16(icon, 14), 4u);
}

TEST_F(ProgramResources, CarriesTheSampleAndPlaceholderBlocks) {
  std::ifstream sample(KOVESSA_SAMPLE_BLOCK0, std::ios::binary);
  const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  ASSERT_EQ(expected.size(), 768u);
  EXPECT_EQ(Resource("ZEFAFILE", "BLOCK0"), expected);
  std::vector<std::uint8_t> placeholder(128, 0);
  std::copy_n("DATABLOCK", 9, placeholder.begin());
  for (int number = 1; number <= 127; ++number) {
    const std::string name = "BLOCK" + std::to_string(number);
    EXPECT_EQ(Resource("ZEFAFILE", name.c_str()), placeholder) << name;
  }
  EXPECT_TRUE(Resource("ZEFAFILE", "BLOCK128").empty());
}

TEST_F(ProgramResources, CarriesTheBuiltRenameProgramByteForByte) {
  std::ifstream built(KOVESSA_RENAME_PROGRAM_EXE, std::ios::binary);
  ASSERT_TRUE(built) << KOVESSA_RENAME_PROGRAM_EXE;
  const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
  ASSERT_GT(expected.size(), 1024u);
  ASSERT_EQ(expected[0], 'M');
  ASSERT_EQ(expected[1], 'Z');
  const std::vector<std::uint8_t> embedded = Resource("EXEFILE", "RENAME");
  ASSERT_EQ(embedded.size(), expected.size());
  EXPECT_TRUE(embedded == expected) << "the embedded rename program differs from the built one";
}

}  // namespace
}  // namespace kovessa
