// kovessa: opens self-decrypting containers from outside, without running them.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/exit_status.h"
#include "cli/extract_command.h"
#include "cli/info_command.h"

int main(int argc, char** argv) {
  using namespace kovessa::cli;
  CLI::App app{
      "kovessa - opens Kovessa self-decrypting containers: Windows executables (PE or 16-bit NE),\n"
      "raw container streams, or folders of block files (BLOCK0, BLOCK1, ...)."};
  app.require_subcommand(1);
  app.set_version_flag("--version", "kovessa 0.1");

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand(
      "info",
      "Show where the container was found, its title, compression, key length, and every file's\n"
      "name and stored size. Names and sizes need only the name key, not the container key.");
  infoCommand->add_option("CONTAINER", info.container, "the container")->required();
  infoCommand->add_option("--name-key", info.nameKey,
                          "16 printable ASCII bytes, for containers made with another name key");

  ExtractOptions extract;
  CLI::App* extractCommand = app.add_subcommand(
      "extract",
      "Check the key, then write every file into DIR under its stored name.\n"
      "The key is asked without echo when standard input is a terminal.");
  extractCommand->add_option("CONTAINER", extract.container, "the container")->required();
  extractCommand->add_option("-o,--output", extract.directory, "the target directory (made when missing)")
      ->required();
  CLI::Option* keyOption = extractCommand->add_option("-k,--key", extract.key, "the key (visible to other users; prefer --key-file)");
  CLI::Option* keyFileOption =
      extractCommand->add_option("--key-file", extract.keyFile, "read the key from the first line of FILE");
  keyOption->excludes(keyFileOption);
  extractCommand
      ->add_option("--overwrite", extract.overwrite,
                   "existing files: ask (one answer per question from standard input: y or yes\n"
                   "overwrites), yes, or no. Default: ask on a terminal, no otherwise")
      ->check(CLI::IsMember({"ask", "yes", "no"}));
  extractCommand->add_flag("--short-names", extract.shortNames,
                           "keep the short names (8 bytes before the extension) the files are first written under");
  extractCommand->add_flag("--keep-list", extract.keepList, "keep the rename list InFile.dat in DIR");
  extractCommand->add_option("--name-key", extract.nameKey,
                             "16 printable ASCII bytes, for containers made with another name key");
  extractCommand->add_flag("-q,--quiet", extract.quiet, "print nothing but errors");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? EXIT_ALL_WRITTEN : EXIT_UNUSABLE;
  }
  if (*infoCommand) return RunInfo(info);
  extract.keyGiven = keyOption->count() > 0;
  return RunExtract(extract);
}
