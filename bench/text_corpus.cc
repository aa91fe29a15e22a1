/*
 * Builds a vocabulary of random words, then appends weighted picks from it until the text is long
 * enough; one seeded generator drives every choice, so an added or reordered draw changes the text
 * that follows.
 */
#include "bench/text_corpus.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>

namespace kovessa {

std::vector<std::uint8_t> MakeTextCorpus(std::size_t size, std::uint32_t seed) {
  static const char* const syllables[] = {"ka", "to", "re", "an", "mi", "su", "el", "on", "ve",
                                          "ra", "th", "in", "er", "qu", "is", "lo", "de", "ne",
                                          "st", "al", "or", "pe", "ch", "u",  "i",  "a",  "ess"};
  std::mt19937 rng(seed);
  std::vector<std::string> vocabulary;
  for (int w = 0; w < 5000; ++w) {
    std::string word;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < count; ++s) word += syllables[rng() % std::size(syllables)];
    vocabulary.push_back(word);
  }
  // Running sums turn a uniform draw into a rank: the first sum not below it wins, so draws up to
  // 1.0 pick word 0 and the next 0.47 or so word 1.
  std::vector<double> cumulative;
  double total = 0;
  for (std::size_t rank = 1; rank <= vocabulary.size(); ++rank) {
    total += 1.0 / std::pow(static_cast<double>(rank), 1.1);
    cumulative.push_back(total);
  }
  std::uniform_real_distribution<double> uniform(0.0, total);
  std::string text;
  text.reserve(size + 64);
  std::size_t column = 0;
  bool capital = true;
  while (text.size() < size) {
    const auto at = std::lower_bound(cumulative.begin(), cumulative.end(), uniform(rng));
    std::string word = vocabulary[static_cast<std::size_t>(at - cumulative.begin())];
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    capital = false;
    const std::uint32_t mark = static_cast<std::uint32_t>(rng() % 100);
    if (mark < 6) {
      word += '.';
      capital = true;
    } else if (mark < 11) {
      word += ',';
    } else if (mark < 12) {
      word += ';';
    }
    // The 1 counts the separating space: from column 65, six characters end at 72 and fit, seven
    // start a new line.
    if (column + word.size() + 1 > 72) {
      text += '\n';
      column = 0;
      if (capital && rng() % 4 == 0) text += '\n';
    } else if (column != 0) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
  }
  // The last word can overshoot the size, so the cut may fall inside it.
  return std::vector<std::uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace kovessa
