// Recovery of an unknown name key: from pooled names, on thin or empty evidence, with file
// contents; the signature table; the judgement of names; the evidence a container gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/key_check.h"
#include "container/container_context.h"
#include "creator/container_writer.h"
#include "creator/name_scramble.h"
#include "namekey/container_evidence.h"
#include "namekey/file_signatures.h"
#include "namekey/key_recovery.h"
#include "namekey/name_model.h"
#include "namekey/word_layer.h"

namespace kovessa::namekey {
namespace {

constexpr const char* KEY = "Zx9!Other#Build_";

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

ContainerEvidence Scrambled(const std::vector<std::string>& names) {
  ContainerEvidence container;
  for (const std::string& name : names) container.names.push_back({ScrambleName(name, KEY), ""});
  return container;
}

TEST(NameKeyRecovery, PooledNamesGiveTheKeyWhereverANameReaches) {
  const std::vector<ContainerEvidence> pool = {
      Scrambled({"readme.txt", "Annual report 1998.doc", "setup.exe"}),
      Scrambled({"photo_0012.jpg", "budget plan.xls", "logo.gif"}),
      // The Japanese names are code page 932: "会議資料.xls", "見積書_2004.pdf".
      Scrambled({"\x89\xEF\x8B\x63\x8E\x91\x97\xBF.xls", "\x8C\xA9\x90\xCF\x8F\x91_2004.pdf", "map.bmp"})};
  const RecoveredKey recovered = RecoverNameKey(pool);
  EXPECT_EQ(recovered.key, KEY);
  EXPECT_FALSE(recovered.thin);
  EXPECT_GT(recovered.confidence, 0.9);
  for (std::size_t c = 0; c < pool.size(); ++c) {
    for (const NameEvidence& name : pool[c].names) {
      EXPECT_EQ(ScrambleName(UnscrambleWithKey(name.stored, recovered.key), KEY), name.stored);
    }
  }
}

TEST(NameKeyRecovery, ThinOrNoEvidenceIsSaidSo) {
  struct Case {
    std::vector<ContainerEvidence> containers;
    std::size_t reached;  // key positions some name reaches
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{ContainerEvidence{}}, 0},
      {{ContainerEvidence{{{"", ""}}}}, 0},
      {{Scrambled({"a.txt"})}, 5},
      {{Scrambled({"x"}), Scrambled({"ab"})}, 2},
  };
  for (const Case& thin : cases) {
    const RecoveredKey recovered = RecoverNameKey(thin.containers);
    EXPECT_TRUE(recovered.thin);
    ASSERT_EQ(recovered.key.size(), 16u);
    for (std::size_t p = 0; p < 16; ++p) {
      EXPECT_EQ(recovered.known[p], p < thin.reached);
      if (p >= thin.reached) {
        EXPECT_EQ(recovered.key[p], UNKNOWN_KEY_BYTE);
        EXPECT_EQ(recovered.positionConfidence[p], 0.0);
      }
    }
    ASSERT_EQ(recovered.containerConfidence.size(), thin.containers.size());
  }
}

TEST(NameKeyRecovery, ContentSettlesTheExtension) {
  // Three short names alone: the extensions are what the data settles.
  ContainerEvidence bare = Scrambled({"ab.lzh", "cd.mid", "ef.psd"});
  ContainerEvidence keyed = bare;
  keyed.names[0].content = std::string("\x2A\x5A-lh5-", 7);
  keyed.names[1].content = "MThd\0\0\0\6";
  keyed.names[2].content = "8BPS\0\1";
  const RecoveredKey withContent = RecoverNameKey({keyed});
  for (const NameEvidence& name : keyed.names) {
    const std::string plain = UnscrambleWithKey(name.stored, withContent.key);
    EXPECT_EQ(plain.substr(2), UnscrambleWithKey(name.stored, KEY).substr(2)) << plain;
  }
  EXPECT_GT(withContent.confidence, RecoverNameKey({bare}).confidence);
}

TEST(NameKeyRecovery, NamesImplausibleUnderTheBestKeyLowerTheConfidence) {
  // Names of about the same lengths, so about as much evidence; only what the names are differs.
  const std::vector<std::string> real = {"budget plan 2003.xls", "meeting notes.doc", "price list final.pdf",
                                         "holiday photos.zip", "address book.csv"};
  const std::vector<std::string> letters = {"qZ8#v!Lp2w=Xe;R0.k~t", "J;f0 e@Vn7^Ym$a", "Hs4&u]bQ1c9|oP_G*zW",
                                            "r+N6yx`D3iT(gK5MA", "F2l%Uh<jO8s,dB"};
  const RecoveredKey names = RecoverNameKey({Scrambled(real)});
  const RecoveredKey noise = RecoverNameKey({Scrambled(letters)});
  EXPECT_GT(names.meanPlausibility, -4.0);
  EXPECT_LT(noise.meanPlausibility, names.meanPlausibility - 1.0);
  EXPECT_FALSE(names.thin);
  EXPECT_TRUE(noise.thin);
  EXPECT_LT(noise.confidence, 0.1);
}

TEST(NameKeyRecovery, AnyNameBytesGiveAKeyOfPrintableCharacters) {
  ContainerEvidence noise;
  std::string bytes;
  for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<char>(i * 37 + (i >> 3)));
  for (std::size_t at = 0; at + 255 <= bytes.size(); at += 7) noise.names.push_back({bytes.substr(at, 255), bytes});
  const RecoveredKey recovered = RecoverNameKey({noise});
  for (char c : recovered.key) EXPECT_TRUE(c >= 0x20 && c <= 0x7E);
  EXPECT_GE(recovered.confidence, 0.0);
  EXPECT_LE(recovered.confidence, 1.0);
}

double WordScoreOf(const std::string& name) {
  return WordScore(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
}

TEST(WordLayer, KnownWordsAndCutWordsScore) {
  struct Case {
    std::string name;
    double score;
  };
  constexpr double COMMON = COMMON_WORD_POINTS;
  const std::vector<Case> cases = {
      {"quarterly sales.xls", (7 + 3) * COMMON},  // "quarterly" and "sales"; the extension is no word
      {"quartosly sages.xls", 3 * COMMON},        // "sages" only
      {"QuarterlySales.doc", (7 + 3) * COMMON},   // camel case splits
      {"price.xls", 3 * COMMON},                  // a common word weighs more than a rarer one
      {"panne.xls", 3},                           // a word, of French
      {"INVOIC12.PDF", 3},                        // an 8.3 cut: the first six letters of a word
      {"invoic12 notes.txt", 3 * COMMON},         // no 8.3 base: a cut word counts for nothing
      {"qzxv.txt", 0},
      {"Rechnung 2004.pdf", 6},  // German, French and Spanish words count as English ones do
      {"facture janvier.doc", 5 + 5},
      {"presupuesto final.xls", 9 + 3 * COMMON},
      // Code page 932: the trail bytes of "議事録" (0x8B 0x63 0x8E 0x96 0x98 0x5E) hold letters.
      {"\x8B\x63\x8E\x96\x98\x5E.doc", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(WordScoreOf(c.name), c.score) << c.name;
  EXPECT_TRUE(IsKnownWord("budget"));
  EXPECT_FALSE(IsKnownWord("budgte"));
  EXPECT_TRUE(IsKnownWordStart("budg"));
  EXPECT_TRUE(IsCommonWord("budget"));
  EXPECT_TRUE(IsKnownWord("fax"));  // of the larger English list only
  EXPECT_FALSE(IsCommonWord("fax"));
  EXPECT_FALSE(IsCommonWord("panne"));
  EXPECT_FALSE(IsCommonWord("budgte"));
}

// Names in capitals are rare among the training names; they score as their small letters do, a
// little less, and a name whose case changes within its words scores worse than either.
TEST(NameModel, CapitalsScoreAsSmallLettersAndMixedCaseWorse) {
  struct Case {
    std::string small;
    std::string capitals;
    std::string mixed;
  };
  const std::vector<Case> cases = {
      {"invoice.pdf", "INVOICE.PDF", "INVoice.PDF"},
      {"meeting notes.doc", "MEETING NOTES.DOC", "MEETing NOtes.doc"},
      {"letter01.doc", "LETTER01.DOC", "LEttER01.DOC"},
  };
  auto perByte = [](const std::string& name) {
    return NameLogProbabilityPerByte(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  };
  for (const Case& c : cases) {
    EXPECT_GT(perByte(c.capitals), perByte(c.small) - 0.25) << c.capitals;
    EXPECT_LT(perByte(c.mixed), perByte(c.capitals) - 0.5) << c.mixed;
    EXPECT_LT(perByte(c.mixed), perByte(c.small) - 0.5) << c.mixed;
  }
}

TEST(ChooseNameKey, TheKnownKeyStaysUnlessAnotherIsClearlyBetter) {
  constexpr const char* OTHER = "Kovessa.NameKey1";
  struct Case {
    std::vector<std::string> names;
    const char* known;  // the key tried first; the names are scrambled with KEY
    bool kept;
  };
  const std::vector<Case> cases = {
      {{"readme.txt"}, KEY, true},
      {{"data1.csv", "data2.csv", "data3.csv"}, KEY, true},
      {{"q8#Zr!kP2w.~", "J;f0 e@V"}, KEY, true},  // random letters: no key makes names of them
      {{"\x89\xEF\x8B\x63\x8E\x91\x97\xBF.xls"}, KEY, true},
      {{"Annual report 1998.doc", "readme.txt", "photo_0012.jpg", "invoice-2004-03.pdf", "setup.exe",
        "budget plan.xls", "minutes of the meeting.doc", "map.bmp"},
       OTHER, false},
  };
  for (const Case& c : cases) {
    const ChosenKey chosen = ChooseNameKey(Scrambled(c.names), c.known);
    EXPECT_EQ(chosen.known, c.kept) << c.names[0];
    if (!c.kept) {
      EXPECT_EQ(chosen.recovered.key, KEY);
    }
  }
}

TEST(FileSignatures, MagicNumbersTellExtensions) {
  struct Case {
    std::string content;
    std::string firstExtension;  // empty: no hint
  };
  const std::vector<Case> cases = {
      {"%PDF-1.4", "pdf"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), "doc"},
      {std::string("PK\x03\x04", 4), "zip"},
      {std::string("RIFF\0\0\0\0WAVEfmt ", 16), "wav"},
      {std::string("\x2A\x5A-lh5-", 7), "lzh"},
      {"  <!DOCTYPE HTML PUBLIC", "htm"},
      {std::string("\xFF\xD8\xFF\xE0", 4), "jpg"},
      {"GIF89a", "gif"},
      {"plain words\r\nand lines", "txt"},
      {"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x82", "txt"},  // code page 932 cut mid-character
      {std::string("\x7F" "ELF\x02\x01", 6), ""},
      {"", ""},
      {"\x1F", ""},  // too short for its signature
  };
  for (const Case& c : cases) {
    const ExtensionHint hint =
        ExtensionsForContent(reinterpret_cast<const std::uint8_t*>(c.content.data()), c.content.size());
    if (c.firstExtension.empty()) {
      EXPECT_TRUE(hint.extensions.empty()) << c.content;
    } else {
      ASSERT_FALSE(hint.extensions.empty()) << c.content;
      EXPECT_EQ(hint.extensions[0], c.firstExtension) << c.content;
    }
  }
}

TEST(NamesLookRight, RealNamesDoAndNamesUnderAWrongKeyDoNot) {
  const std::vector<std::string> real = {"readme.txt", "Annual report 1998.doc", "\x89\xEF\x8B\x63.xls"};
  EXPECT_TRUE(NamesLookRight(real));
  EXPECT_TRUE(NamesLookRight({}));
  std::vector<std::string> wrong;
  for (const std::string& name : real) wrong.push_back(UnscrambleWithKey(ScrambleName(name, KEY), "Kovessa.NameKey1"));
  EXPECT_FALSE(NamesLookRight(wrong));
}

class ContainerEvidenceTest : public ::testing::Test {
 protected:
  GatheredEvidence Gather(const ContainerRecipe& recipe, const std::vector<std::string>& typedKeys,
                          EvidenceStatus expected = EvidenceStatus::Ok) {
    blocks_ = MakeContainerBlocks(recipe);
    OpenBlock(context_, blocks_, "BLOCK0", BLOCK_TYPE);
    std::vector<PaddedKey> keys;
    for (const std::string& typed : typedKeys) {
      PaddedKey padded{};
      std::copy(typed.begin(), typed.end(), padded.begin());
      PadKey(reinterpret_cast<char*>(padded.data()));
      keys.push_back(padded);
    }
    GatheredEvidence gathered;
    EXPECT_EQ(GatherContainerEvidence(context_, blocks_, keys, gathered), expected);
    return gathered;
  }
  ~ContainerEvidenceTest() override { CloseBlock(context_); }

  MemoryBlockSource blocks_;
  ContainerContext context_;
};

TEST_F(ContainerEvidenceTest, StoredNamesAndTheFilesFirstBytes) {
  const std::vector<std::uint8_t> large(2 * BLOCK_SPAN + 5, 'L');
  for (std::uint16_t flags : {std::uint16_t{0}, COMPRESSED_FLAG}) {
    ContainerRecipe recipe;
    recipe.flags = flags;
    recipe.key = "sesame";
    recipe.nameKey = KEY;
    // A name with a zero byte inside is kept whole; the file after the large one starts in a
    // later block.
    recipe.files = {{std::string("zero\0inside.txt", 15), Bytes("first file")},
                    {"large.bin", large},
                    {"after.pdf", Bytes("%PDF-1.4 and more than forty-eight bytes of the rest of it")},
                    {"empty", {}}};
    const GatheredEvidence gathered = Gather(recipe, {"wrong", "sesame"});
    EXPECT_EQ(gathered.keyIndex, 1);
    EXPECT_FALSE(gathered.dataDamaged);
    ASSERT_EQ(gathered.evidence.names.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(gathered.evidence.names[i].stored, ScrambleName(recipe.files[i].name, KEY));
      const std::vector<std::uint8_t>& data = recipe.files[i].data;
      const std::size_t kept = std::min(data.size(), CONTENT_PREFIX);
      EXPECT_EQ(gathered.evidence.names[i].content, std::string(data.begin(), data.begin() + kept)) << i << " " << flags;
    }
    EXPECT_NE(context_.blockHandle, 0u);
    EXPECT_EQ(blocks_.acquiredNames.back(), "BLOCK0");
  }
}

TEST_F(ContainerEvidenceTest, WithoutTheKeyOnlyNamesAndDamageIsReported) {
  ContainerRecipe recipe;
  recipe.key = "sesame";
  recipe.files = {{"a.txt", Bytes("alpha")}};
  const GatheredEvidence unopened = Gather(recipe, {"wrong"});
  EXPECT_EQ(unopened.keyIndex, -1);
  ASSERT_EQ(unopened.evidence.names.size(), 1u);
  EXPECT_EQ(unopened.evidence.names[0].content, "");

  // The header claims more names than the block holds.
  std::vector<std::uint8_t> stream = WriteContainerStream(recipe);
  stream.resize(stream.size() / 2);
  blocks_.SetBlock("BLOCK0", stream);
  CloseBlock(context_);
  OpenBlock(context_, blocks_, "BLOCK0", BLOCK_TYPE);
  GatheredEvidence damaged;
  EXPECT_EQ(GatherContainerEvidence(context_, blocks_, {}, damaged), EvidenceStatus::Damaged);

  // Data that ends in a missing block: the names stay, the data is reported damaged.
  recipe.files = {{"big.bin", std::vector<std::uint8_t>(BLOCK_SPAN + 100, 1)}, {"b.txt", Bytes("beta")}};
  const auto cut = CutIntoBlocks(WriteContainerStream(recipe));
  MemoryBlockSource first;
  first.SetBlock("BLOCK0", cut[0]);
  ContainerContext context;
  OpenBlock(context, first, "BLOCK0", BLOCK_TYPE);
  PaddedKey key{'s', 'e', 's', 'a', 'm', 'e'};
  PadKey(reinterpret_cast<char*>(key.data()));
  GatheredEvidence partial;
  EXPECT_EQ(GatherContainerEvidence(context, first, {key}, partial), EvidenceStatus::Ok);
  EXPECT_TRUE(partial.dataDamaged);
  EXPECT_EQ(partial.evidence.names.size(), 2u);
  CloseBlock(context);
}

}  // namespace
}  // namespace kovessa::namekey
