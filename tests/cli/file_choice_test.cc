// Which stored files a command takes from the names and patterns on its command line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cli/file_choice.h"

namespace kovessa::cli {
namespace {

std::unique_ptr<ContainerHeader> HeaderOf(const std::vector<std::string>& names) {
  auto header = std::make_unique<ContainerHeader>();
  header->fileCount = static_cast<std::int16_t>(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::strcpy(header->files[i].name, names[i].c_str());
    header->files[i].nameLength = static_cast<std::uint16_t>(names[i].size());
  }
  return header;
}

TEST(FileChoice, NamesAndPatternsChooseTheirFiles) {
  // "*x" is a stored name that holds a pattern character; "\x83\x65" is katakana TE in code
  // page 932.
  const auto header = HeaderOf({"a.txt", "b.doc", "report 1998.doc", "*x", "\x83\x65.txt"});
  const struct {
    std::vector<std::string> wanted;
    std::vector<bool> chosen;
    std::vector<std::string> unmatched;
  } cases[] = {
      {{}, {true, true, true, true, true}, {}},
      {{"a.txt"}, {true, false, false, false, false}, {}},
      {{"*.doc"}, {false, true, true, false, false}, {}},
      {{"?.*"}, {true, true, false, false, false}, {}},
      {{"*x"}, {false, false, false, true, false}, {}},           // the name as it stands
      {{"\xE3\x83\x86.txt"}, {false, false, false, false, true}, {}},  // as info shows it, UTF-8
      {{"A.TXT", "b.doc", "*.pdf"}, {false, true, false, false, false}, {"A.TXT", "*.pdf"}},
      {{"a.txt", "a.txt"}, {true, false, false, false, false}, {}},
  };
  for (const auto& c : cases) {
    const FileChoice choice = ChooseFiles(*header, c.wanted);
    EXPECT_EQ(choice.chosen, c.chosen) << ::testing::PrintToString(c.wanted);
    EXPECT_EQ(choice.unmatched, c.unmatched) << ::testing::PrintToString(c.wanted);
    EXPECT_EQ(choice.Any(), std::find(c.chosen.begin(), c.chosen.end(), true) != c.chosen.end());
  }
}

}  // namespace
}  // namespace kovessa::cli
