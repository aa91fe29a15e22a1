// kovessa: opens self-decrypting containers from outside, without running them. The command
// line and its commands; the entry of each host calls RunTool.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/extract_command.h"
#include "cli/help_format.h"
#include "cli/info_command.h"
#include "cli/printable_text.h"
#include "cli/name_key_command.h"
#include "cli/pack_command.h"
#include "cli/parallel_data_source.h"
#include "cli/standard_output.h"
#include "cli/terminal.h"
#include "cli/test_command.h"
#include "cli/tool.h"

namespace {

using namespace kovessa::cli;

constexpr const char* COMMANDS[] = {"info", "test", "extract", "pack", "name-key", "help"};
constexpr std::size_t HELP_WIDTH = 80;  // when standard output is no terminal

bool IsCommand(const std::string& word) {
  for (const char* command : COMMANDS) {
    if (word == command) return true;
  }
  return false;
}

std::string CommandList() {
  std::string list;
  for (const char* command : COMMANDS) list += std::string(list.empty() ? "" : ", ") + command;
  return list;
}

// The arguments as CLI11 is to see them. "--title=" is an empty title, as "--title ''" is:
// CLI11 would otherwise take the next argument for its value.
std::vector<std::string> SplitEmptyValues(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.size() > 3 && argument.rfind("--", 0) == 0 && argument.back() == '=' &&
        argument.find('=') == argument.size() - 1) {
      arguments.push_back(argument.substr(0, argument.size() - 1));
      arguments.emplace_back();
    } else {
      arguments.push_back(argument);
    }
  }
  return arguments;
}

// Any number of threads may be asked for; more than MAX_EXTRACT_THREADS count as that many.
void AddJobsOption(CLI::App* command, int& threads, const std::string& what) {
  const std::string most = std::to_string(MAX_EXTRACT_THREADS);
  command->add_option("-j,--jobs", threads, what + " (default: the cores; more than " + most + " count as " + most + ")")
      ->check(CLI::PositiveNumber);
}

int ParseAndRun(int argc, char** argv) {
  const char* NAME_KEY_HELP =
      "16 printable ASCII bytes, for containers made with another name key; auto: recover it "
      "from the container's names";
  const char* SELECTION_HELP =
      "only these files: stored names as info shows them, or shell patterns such as '*.doc' "
      "(quoted, so that the shell leaves them alone); default: every file";
  CLI::App app{
      "kovessa - opens Kovessa self-decrypting containers: Windows executables (PE or 16-bit NE), "
      "raw container streams, or folders of block files (BLOCK0, BLOCK1, ...)."};
  app.name("kovessa");
  const std::size_t columns = TerminalColumns(false);
  app.formatter(std::make_shared<WrappingFormatter>(columns > 0 ? columns : HELP_WIDTH));
  app.require_subcommand(1);
  // Arguments starting with "/" are paths, not options, on Windows too.
  app.allow_windows_style_options(false);
  app.set_version_flag("-V,--version", "kovessa " KOVESSA_VERSION);

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand(
      "info",
      "Show where the container was found, its title, compression, key length, and every file's "
      "name and stored size, with their total. Names and sizes need only the name key, not the container key. "
      "Exit status 0, or 2 when the container cannot be used or is cut short.");
  infoCommand->add_option("CONTAINER", info.container, "the container")->required();
  infoCommand->add_option("--name-key", info.nameKey, NAME_KEY_HELP);
  infoCommand->add_flag("--json", info.json,
                        "print one JSON object: format, blocks, title (the whole stored title), title_shown (as "
                        "the program shows it, at most 31 bytes), compressed, key_length, and files with name, "
                        "name_hex (every stored byte) and size");

  TestOptions test;
  CLI::App* testCommand = app.add_subcommand(
      "test",
      "Check the key, then decipher and decode the files without writing anything, and print each "
      "file as good or bad. The format carries no checksum: a file is found bad only when its data "
      "cannot be decoded, changed data is not detected. Exit status 0 all good, 1 wrong key, 2 "
      "unusable (a cut container, a name that matches no file), 3 some file damaged.");
  testCommand->add_option("CONTAINER", test.container, "the container")->required();
  testCommand->add_option("NAME", test.names, SELECTION_HELP);
  CLI::Option* testKeyOption =
      testCommand->add_option("-k,--key", test.key, "the key (visible to other users; prefer --key-file)");
  testKeyOption->excludes(
      testCommand->add_option("--key-file", test.keyFile, "read the key from the first line of FILE (-: standard input)"));
  testCommand->add_option("--name-key", test.nameKey, NAME_KEY_HELP);
  testCommand->add_flag("-q,--quiet", test.quiet, "print nothing but errors");
  AddJobsOption(testCommand, test.threads, "threads that decipher and decode the data");

  ExtractOptions extract;
  CLI::App* extractCommand = app.add_subcommand(
      "extract",
      "Check the key, then write the files into DIR (default: the current directory) under their "
      "stored names, or to standard output with -p. The key is asked without echo on a terminal, "
      "again after a wrong one (three tries). Exit status 0 all written, 1 wrong key, 2 unusable "
      "(a cut container, a name that matches no file, a write error on standard output), 3 not "
      "every file written (kept, damaged or failed).");
  extractCommand->add_option("CONTAINER", extract.container, "the container")->required();
  extractCommand->add_option("NAME", extract.names, SELECTION_HELP);
  CLI::Option* directoryOption =
      extractCommand->add_option("-o,--output", extract.directory, "the target directory (made when missing)");
  extractCommand->add_flag("-p,--to-stdout", extract.toStandardOutput,
                           "write the files' data to standard output, one after the other, and nothing on disk")
      ->excludes(directoryOption);
  CLI::Option* keyOption =
      extractCommand->add_option("-k,--key", extract.key, "the key (visible to other users; prefer --key-file)");
  CLI::Option* keyFileOption = extractCommand->add_option("--key-file", extract.keyFile,
                                                          "read the key from the first line of FILE (-: standard input)");
  keyOption->excludes(keyFileOption);
  extractCommand
      ->add_option("--overwrite", extract.overwrite,
                   "existing files: ask (y: yes, n: no, A: all, N: none; answers from the terminal, or one "
                   "line each from standard input when that is no terminal), yes, or no. Default: ask on a "
                   "terminal, otherwise keep them, name them on standard error and end with status 3")
      ->check(CLI::IsMember({"ask", "yes", "no"}));
  extractCommand->add_flag("--short-names", extract.shortNames,
                           "write the files under their short names (8 bytes before the extension), with the rename list");
  extractCommand->add_flag("--keep-list", extract.keepList, "keep the rename list InFile.dat in DIR");
  extractCommand->add_option("--name-key", extract.nameKey, NAME_KEY_HELP);
  extractCommand->add_flag("-q,--quiet", extract.quiet, "print nothing but errors");
  extractCommand->add_flag("--no-verify", extract.noVerify,
                           "write every file, also those that do not match the container's integrity record");
  AddJobsOption(extractCommand, extract.threads, "threads that decipher and decode the data");

  PackOptions pack;
  CLI::App* packCommand = app.add_subcommand(
      "pack",
      "Write a new self-decrypting executable OUT holding FILE... enciphered under a key: a copy of "
      "the Windows program whose container blocks are replaced. The key is asked twice without echo "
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
  packKeyOption->excludes(
      packCommand->add_option("--key-file", pack.keyFile, "read the key from the first line of FILE (-: standard input)"));
  packCommand->add_option("--title", pack.title, "the title shown when the key is asked (at most 31 bytes in code page 932)")
      ->capture_default_str();
  packCommand->add_flag("--compress,!--no-compress", pack.compress, "LZSS-compress the files (default: compress)");
  packCommand->add_option("--key-length", pack.keyLength, "bytes of cipher key, 1 to 16 (4, 5, 7: packed 32, 40, 56 bits)")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  packCommand->add_option("--name-key", pack.nameKey, "16 printable ASCII bytes, for a stub built with another name key");
  packCommand->add_option("--stub", pack.stub, "the Kovessa.exe to copy (default: the one this tool was built with)");
  packCommand->add_flag("-q,--quiet", pack.quiet, "print nothing but errors");
  AddJobsOption(packCommand, pack.threads, "threads that compress files and pieces of large ones");

  NameKeyOptions nameKey;
  CLI::App* nameKeyCommand = app.add_subcommand(
      "name-key",
      "Recover the name key of containers made by another build from their names (all given "
      "containers together: one build scrambles all its names with one key). The build's own key, "
      "and any --name-key, is kept when the names look right under it. Prints the key, then per "
      "container its confidence and its names under the key, separated by tabs. With keys, the "
      "files' first bytes count too. Exit status 0 recovered or kept, 4 the evidence does not "
      "support the key, 2 some container or argument unusable.");
  nameKeyCommand->add_option("CONTAINER", nameKey.containers, "the containers")->required();
  // One value per use: the containers that follow are not more keys.
  nameKeyCommand
      ->add_option("-k,--key", nameKey.keys,
                   "a container key, tried on every container (repeatable; visible to other users)")
      ->allow_extra_args(false);
  nameKeyCommand
      ->add_option("--key-file", nameKey.keyFiles, "read a container key from the first line of FILE (repeatable)")
      ->allow_extra_args(false);
  nameKeyCommand
      ->add_option("--name-key", nameKey.nameKeys,
                   "a name key to try first, beside the build's own (repeatable): kept when its names look right")
      ->allow_extra_args(false);

  // A first word that names no command is said to be one, rather than "a subcommand is required".
  std::vector<std::string> arguments = SplitEmptyValues(argc, argv);
  if (!arguments.empty() && !arguments.front().empty() && arguments.front()[0] != '-' && !IsCommand(arguments.front())) {
    std::cerr << "kovessa: unknown command '" << PrintableHost(arguments.front()) << "'\n"
              << "commands: " << CommandList() << " (kovessa help COMMAND tells more)\n";
    return EXIT_UNUSABLE;
  }
  if (!arguments.empty() && arguments.front() == "help") {
    CLI::App* about = &app;
    if (arguments.size() > 1) {
      if (!IsCommand(arguments[1]) || arguments[1] == "help") {
        std::cerr << "kovessa: unknown command '" << PrintableHost(arguments[1]) << "'\n"
                  << "commands: " << CommandList() << "\n";
        return EXIT_UNUSABLE;
      }
      about = app.get_subcommand(arguments[1]);
    }
    std::cout << about->help();
    return StandardOutputWritten() ? EXIT_ALL_WRITTEN : EXIT_UNUSABLE;
  }
  if (arguments.empty()) {
    std::cerr << "kovessa: no command given\ncommands: " << CommandList() << " (kovessa help tells more)\n";
    return EXIT_UNUSABLE;
  }

  try {
    // CLI11 takes the arguments last first.
    std::reverse(arguments.begin(), arguments.end());
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    // The parser's complaints quote the arguments, which may hold anything: shown line by line
    // through the printable form.
    std::ostringstream complaint;
    const int status = app.exit(error, std::cout, complaint);
    std::istringstream lines(complaint.str());
    for (std::string line; std::getline(lines, line);) std::cerr << PrintableHost(line) << "\n";
    if (status == 0) return StandardOutputWritten() ? EXIT_ALL_WRITTEN : EXIT_UNUSABLE;
    return EXIT_UNUSABLE;
  }
  int status = EXIT_UNUSABLE;
  if (*infoCommand) {
    status = RunInfo(info);
  } else if (*nameKeyCommand) {
    status = RunNameKey(nameKey);
  } else if (*testCommand) {
    test.keyGiven = testKeyOption->count() > 0;
    status = RunTest(test);
  } else if (*packCommand) {
    pack.keyGiven = packKeyOption->count() > 0;
    status = RunPack(pack);
  } else {
    extract.keyGiven = keyOption->count() > 0;
    status = RunExtract(extract);
  }
  // Whatever the command printed must have reached standard output.
  if (!StandardOutputWritten() && status != EXIT_WRONG_KEY) status = EXIT_UNUSABLE;
  return status;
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
