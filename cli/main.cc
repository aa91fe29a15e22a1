// kovessa: opens self-decrypting containers from outside, without running them. The command
// line and its commands; the entry of each host calls RunTool.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "cli/exit_status.h"
#include "cli/extract_command.h"
#include "cli/info_command.h"
#include "cli/printable_text.h"
#include "cli/name_key_command.h"
#include "cli/pack_command.h"
#include "cli/test_command.h"
#include "cli/tool.h"

namespace {

int ParseAndRun(int argc, char** argv) {
  using namespace kovessa::cli;
  const char* NAME_KEY_HELP =
      "16 printable ASCII bytes, for containers made with another name key; auto: recover it\n"
      "from the container's names";
  CLI::App app{
      "kovessa - opens Kovessa self-decrypting containers: Windows executables (PE or 16-bit NE),\n"
      "raw container streams, or folders of block files (BLOCK0, BLOCK1, ...)."};
  app.require_subcommand(1);
  // Arguments starting with "/" are paths, not options, on Windows too.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "kovessa " KOVESSA_VERSION);

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand(
      "info",
      "Show where the container was found, its title, compression, key length, and every file's\n"
      "name and stored size. Names and sizes need only the name key, not the container key.");
  infoCommand->add_option("CONTAINER", info.container, "the container")->required();
  infoCommand->add_option("--name-key", info.nameKey,
                          NAME_KEY_HELP);
  infoCommand->add_flag("--json", info.json,
                        "print one JSON object: format, blocks, title, compressed, key_length, and files\n"
                        "with name, name_hex (the stored bytes) and size");

  TestOptions test;
  CLI::App* testCommand = app.add_subcommand(
      "test",
      "Check the key, then decipher and decode every file without writing anything, and print\n"
      "each file as good or bad. Exit status 0 all good, 1 wrong key, 2 unusable, 3 some file damaged.");
  testCommand->add_option("CONTAINER", test.container, "the container")->required();
  CLI::Option* testKeyOption =
      testCommand->add_option("-k,--key", test.key, "the key (visible to other users; prefer --key-file)");
  testKeyOption->excludes(testCommand->add_option("--key-file", test.keyFile, "read the key from the first line of FILE"));
  testCommand->add_option("--name-key", test.nameKey,
                          NAME_KEY_HELP);
  testCommand->add_flag("-q,--quiet", test.quiet, "print nothing but errors");
  testCommand
      ->add_option("-j,--jobs", test.threads,
                   "threads that decipher and decode the data, at most 8 (default: the cores; 1: all on one thread)")
      ->check(CLI::Range(1, 1 << 16));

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
                           "write the files under their short names (8 bytes before the extension), with the rename list");
  extractCommand->add_flag("--keep-list", extract.keepList, "keep the rename list InFile.dat in DIR");
  extractCommand->add_option("--name-key", extract.nameKey,
                             NAME_KEY_HELP);
  extractCommand->add_flag("-q,--quiet", extract.quiet, "print nothing but errors");
  extractCommand->add_flag("--no-verify", extract.noVerify,
                           "write every file, also those that do not match the container's integrity record");
  extractCommand
      ->add_option("-j,--jobs", extract.threads,
                   "threads that decipher and decode the data, at most 8 (default: the cores; 1: all on one thread)")
      ->check(CLI::Range(1, 1 << 16));

  PackOptions pack;
  CLI::App* packCommand = app.add_subcommand(
      "pack",
      "Write a new self-decrypting executable OUT holding FILE... enciphered under a key: a copy of\n"
      "the Windows program whose container blocks are replaced. The key is asked twice without echo\n"
      "when standard input is a terminal. Names and sizes stay readable without the key.");
  packCommand->add_option("-o,--output", pack.output, "the executable to write")->required();
  packCommand
      ->add_option("--overwrite", pack.overwrite,
                   "an existing OUT: ask (the answer from standard input: y or yes replaces it), yes,\n"
                   "or no. Default: ask on a terminal, no otherwise")
      ->check(CLI::IsMember({"ask", "yes", "no"}));
  packCommand->add_option("FILE", pack.files, "the files to store (their base names are stored)")->required();
  CLI::Option* packKeyOption =
      packCommand->add_option("-k,--key", pack.key, "the key (visible to other users; prefer --key-file)");
  packKeyOption->excludes(packCommand->add_option("--key-file", pack.keyFile, "read the key from the first line of FILE"));
  packCommand->add_option("--title", pack.title, "the title shown when the key is asked (at most 31 bytes in code page 932)")
      ->capture_default_str();
  packCommand->add_flag("--compress,!--no-compress", pack.compress, "LZSS-compress the files (default: compress)");
  packCommand->add_option("--key-length", pack.keyLength, "bytes of cipher key, 1 to 16 (4, 5, 7: packed 32, 40, 56 bits)")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  packCommand->add_option("--name-key", pack.nameKey, "16 printable ASCII bytes, for a stub built with another name key");
  packCommand->add_option("--stub", pack.stub, "the Kovessa.exe to copy (default: the one this tool was built with)");
  packCommand->add_flag("-q,--quiet", pack.quiet, "print nothing but errors");
  packCommand
      ->add_option("-j,--jobs", pack.threads, "threads that compress files and pieces of large ones, at most 8 (default: the cores)")
      ->check(CLI::Range(1, 1 << 16));

  NameKeyOptions nameKey;
  CLI::App* nameKeyCommand = app.add_subcommand(
      "name-key",
      "Recover the name key of containers made by another build from their names (all given\n"
      "containers together: one build scrambles all its names with one key). Prints the key, then\n"
      "per container its confidence and its names under the key, separated by tabs. With keys,\n"
      "the files' first bytes count too. Exit status 0 recovered, 4 too little evidence to trust\n"
      "the key, 2 some container or argument unusable.");
  nameKeyCommand->add_option("CONTAINER", nameKey.containers, "the containers")->required();
  nameKeyCommand->add_option("-k,--key", nameKey.keys,
                             "a container key, tried on every container (repeatable; visible to other users)");
  nameKeyCommand->add_option("--key-file", nameKey.keyFiles,
                             "read a container key from the first line of FILE (repeatable)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // The parser's complaints quote the arguments, which may hold anything: shown line by line
    // through the printable form.
    std::ostringstream complaint;
    const int status = app.exit(error, std::cout, complaint);
    std::istringstream lines(complaint.str());
    for (std::string line; std::getline(lines, line);) std::cerr << PrintableHost(line) << "\n";
    return status == 0 ? EXIT_ALL_WRITTEN : EXIT_UNUSABLE;
  }
  if (*infoCommand) return RunInfo(info);
  if (*nameKeyCommand) return RunNameKey(nameKey);
  if (*testCommand) { test.keyGiven = testKeyOption->count() > 0; return RunTest(test); }
  if (*packCommand) { pack.keyGiven = packKeyOption->count() > 0; return RunPack(pack); }
  extract.keyGiven = keyOption->count() > 0;
  return RunExtract(extract);
}

}  // namespace

int kovessa::cli::RunTool(int argc, char** argv) {
  // Whatever gives out on the way ends the run with a message and the status of an unusable
  // input, never with an abort; the guards of temporary files clean up as the stack unwinds.
  try {
    return ParseAndRun(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "kovessa: out of memory\n";
  } catch (const std::exception& error) {
    std::cerr << "kovessa: " << error.what() << "\n";
  }
  return EXIT_UNUSABLE;
}
