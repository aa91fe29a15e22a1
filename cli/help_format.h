// The tool's help, wrapped at word boundaries to the width of the terminal it is read on.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace kovessa::cli {

// `text` broken into lines of at most `width` columns at blanks (a word longer than a line
// stands alone on its own); its own line ends are kept. Every line after the first begins
// with `indent` blanks, which count towards the width.
std::string WrapWords(const std::string& text, std::size_t width, std::size_t indent = 0);

// CLI11's layout with every description wrapped to `width` columns, and without the default
// value CLI11 shows after a flag that can be turned off ("{false}").
class WrappingFormatter : public CLI::Formatter {
 public:
  explicit WrappingFormatter(std::size_t width);
  std::string make_description(const CLI::App* app) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_option_name(const CLI::Option* option, bool positional) const override;
  std::string make_option_desc(const CLI::Option* option) const override;

 private:
  std::size_t width_;
};

}  // namespace kovessa::cli
