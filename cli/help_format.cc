#include "cli/help_format.h"

#include <algorithm>
#include <sstream>

namespace kovessa::cli {

namespace {

// Room left for a description beside the column of option names.
std::size_t DescriptionWidth(std::size_t width, std::size_t column) {
  constexpr std::size_t NARROWEST = 10;
  return width > column + NARROWEST ? width - column : NARROWEST;
}

}  // namespace

std::string WrapWords(const std::string& text, std::size_t width, std::size_t indent) {
  std::string wrapped;
  std::istringstream lines(text);
  bool firstLine = true;
  for (std::string line; std::getline(lines, line);) {
    if (!firstLine) wrapped += "\n" + std::string(indent, ' ');
    firstLine = false;
    std::size_t used = wrapped.size() - (wrapped.rfind('\n') == std::string::npos ? 0 : wrapped.rfind('\n') + 1);
    std::istringstream words(line);
    bool firstWord = true;
    for (std::string word; words >> word;) {
      if (!firstWord && used + 1 + word.size() > width) {
        wrapped += "\n" + std::string(indent, ' ');
        used = indent;
      } else if (!firstWord) {
        wrapped += ' ';
        ++used;
      }
      wrapped += word;
      used += word.size();
      firstWord = false;
    }
  }
  return wrapped;
}

// On a narrow terminal the column of option names narrows too; a longer name then stands on a
// line of its own above its description.
WrappingFormatter::WrappingFormatter(std::size_t width) : width_(width) {
  column_width(std::min<std::size_t>(30, width / 3));
}

std::string WrappingFormatter::make_description(const CLI::App* app) const {
  const std::string description = CLI::Formatter::make_description(app);
  return description.empty() ? description : WrapWords(description, width_) + "\n";
}

std::string WrappingFormatter::make_subcommand(const CLI::App* sub) const {
  std::ostringstream out;
  const std::size_t column = get_column_width();
  // CLI11 puts a line end followed by `column` blanks wherever the description has one.
  CLI::detail::format_help(out, sub->get_display_name(true),
                           WrapWords(sub->get_description(), DescriptionWidth(width_, column)), column);
  return out.str();
}

std::string WrappingFormatter::make_option_name(const CLI::Option* option, bool positional) const {
  std::string opts = CLI::Formatter::make_option_name(option, positional);
  for (const std::string shown : {"{false}", "{true}"}) {
    for (std::size_t at = opts.find(shown); at != std::string::npos; at = opts.find(shown)) opts.erase(at, shown.size());
  }
  return opts;
}

std::string WrappingFormatter::make_option_desc(const CLI::Option* option) const {
  return WrapWords(CLI::Formatter::make_option_desc(option), DescriptionWidth(width_, get_column_width()));
}

}  // namespace kovessa::cli
