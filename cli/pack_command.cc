/*
 * Turns the options of a pack run into a finished executable, reporting each problem in one line
 * on standard error. RunPack first checks the settings, inputs, stub, output name and key, in that
 * order, and only then creates the output file. The packer's stream passes through the integrity
 * record writer into the resource rewriter, which writes to a buffered stream over the new file.
 * The key text is wiped once the padded key is made from it, and that once the record writer has
 * started. The file gets its name last, so an earlier return leaves whatever lay there untouched.
 */
#include "cli/pack_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "cli/container_key.h"
#include "cli/embedded_stub.h"
#include "cli/exit_status.h"
#include "cli/installed_stub.h"
#include "cli/host_integrity.h"
#include "cli/line_input.h"
#include "cli/pack_output.h"
#include "cli/printable_text.h"
#include "cli/terminal.h"
#include "cli/terminal_user.h"
#include "container/container_context.h"
#include "container/name_key.h"
#include "container/integrity_record.h"
#include "container/key_check.h"
#include "container/wipe_bytes.h"
#include "creator/container_packer.h"
#include "creator/integrity_record_writer.h"
#include "creator/stored_names.h"
#include "engine/parallel_data_source.h"
#include "engine/thread_jobs.h"
#include "executable/pe_resource_writer.h"
#include "platform/pack_files.h"
#include "text/code_page.h"
#include "text/host_path.h"

namespace kovessa::cli {

namespace {

namespace fs = std::filesystem;

void Complain(const std::string& message) { std::cerr << "kovessa: " << PrintableHost(message) << "\n"; }

// Whether two paths name one file (the same device and inode), through links too.
bool SameFile(const std::string& a, const std::string& b) {
  // The error code overload reports a failure instead of throwing. A path that cannot be examined
  // therefore gives false.
  std::error_code error;
  return fs::equivalent(Utf8Path(a), Utf8Path(b), error) && !error;
}

// Opens an input once; every read of it goes to what was opened here. Null after a message.
std::shared_ptr<HostPackInput> OpenInput(const std::string& path) {
  InputProblem problem = InputProblem::None;
  std::string reason;
  std::shared_ptr<HostPackInput> input = OpenPackInput(path, problem, reason);
  switch (problem) {
    case InputProblem::None:
      return input;
    case InputProblem::Missing:
      Complain(path + ": no such file");
      break;
    case InputProblem::Link:
      Complain(path + ": a symbolic link; links are not followed: give the file it points to");
      break;
    case InputProblem::Folder:
      Complain(path + ": not a regular file (folders are not packed; give the files in them)");
      break;
    case InputProblem::NotRegular:
      Complain(path + ": not a regular file (a FIFO, device or socket is not packed)");
      break;
    case InputProblem::Failed:
      Complain(path + ": cannot be opened: " + reason);
      break;
  }
  return nullptr;
}

// Opens the inputs and gives their base names as the container stores them; false after a
// message on the first input that cannot be stored.
bool CollectFiles(const std::vector<std::string>& paths, std::vector<PackFile>& files) {
  std::map<std::string, std::string> seen;  // clash key -> the path that took it
  for (const std::string& path : paths) {
    std::shared_ptr<HostPackInput> input = OpenInput(path);
    if (!input) return false;
    // Only the last part of the path is stored, so a/x.txt and b/x.txt are different files that
    // still clash below.
    const std::string base = PathUtf8(Utf8Path(path).filename());
    std::string cp932;
    if (!Utf8ToCp932(base, cp932)) {
      Complain(path + ": the name \"" + base + "\" holds characters that code page 932 lacks");
      return false;
    }
    // The limit counts encoded bytes, not characters: 128 two-byte characters make 256 bytes, one
    // over the 255 the message names.
    if (cp932.size() > static_cast<std::size_t>(MAX_STORED_NAME_LENGTH)) {
      Complain(path + ": the name has " + std::to_string(cp932.size()) +
               " bytes in code page 932; a stored name has at most 255");
      return false;
    }
    if (const std::string problem = StoredNameProblem(cp932); !problem.empty()) {
      Complain(path + ": the name \"" + base + "\" cannot be stored: " + problem);
      return false;
    }
    // Comparing identities finds one file behind two spellings, such as x.txt and ./x.txt, or
    // behind two hard links. It runs before the name check so that such a pair is reported as
    // given twice and not as a name clash.
    for (const PackFile& earlier : files) {
      // The downcast holds because each entry in this list got its input from OpenInput, which
      // returns a HostPackInput.
      if (static_cast<const HostPackInput&>(*earlier.input).Identity() == input->Identity()) {
        Complain(path + ": given twice" + (earlier.path == path ? "" : " (also as " + earlier.path + ")") +
                 "; give each file once");
        return false;
      }
    }
    // When the key is already taken, emplace changes nothing and returns the entry that holds it,
    // so at->second is the earlier path for the message.
    const auto [at, fresh] = seen.emplace(NameClashKey(cp932), path);
    if (!fresh) {
      const bool sameBytes = PathUtf8(Utf8Path(at->second).filename()) == base;
      Complain(path + ": its name is the same as that of " + at->second +
               (sameBytes ? "; a container holds one file of each name"
                          : " (Windows does not tell upper and lower case apart in file names)") +
               "; rename one of them");
      return false;
    }
    files.push_back({cp932, path, std::move(input)});
  }
  // Counted after the loop so that the message can give the full number of files; a bad file
  // earlier in the list is reported first.
  if (files.size() > static_cast<std::size_t>(MAX_FILE_COUNT)) {
    Complain("a container holds at most " + std::to_string(MAX_FILE_COUNT) + " files, not " +
             std::to_string(files.size()));
    return false;
  }
  return true;
}

// Converts the typed UTF-8 key and checks it in its encoded form: eight two-byte characters fill
// the 16 bytes, and nine make 18 and are refused. On a false result the key may already hold the
// converted text, so the caller has to wipe it in that case too.
bool KeyToCp932(const std::string& typed, std::string& key) {
  if (!Utf8ToCp932(typed, key)) {
    Complain("the key holds characters that code page 932 lacks");
    return false;
  }
  if (key.empty()) {
    Complain("the key is empty");
    return false;
  }
  if (key.size() > 16) {
    Complain("the key has " + std::to_string(key.size()) +
             " bytes in code page 932; it must have 1 to 16 (a Japanese character takes 2)");
    return false;
  }
  // PaddedKey copies the key into a zero-filled buffer, where a zero inside the key could not be
  // told from the end of the text.
  if (key.find('\0') != std::string::npos) {
    Complain("the key must not hold a zero byte");
    return false;
  }
  return true;
}

// Warns about two separate lengths, and never stops the pack: the cipher key length from the
// options and the byte count of the key text. RunPack has already limited the first to 1 to 16, so
// a length of 5, for example, is reported as 40 bits.
void WarnAboutWeakKeys(const PackOptions& options, std::size_t keyBytes) {
  if (options.keyLength < 8) {
    const int bits = options.keyLength * 8;
    Complain("warning: a key length of " + std::to_string(options.keyLength) + " makes a " + std::to_string(bits) +
             "-bit cipher key, which is weak: it can be found by trying every key");
  }
  if (keyBytes < 8) {
    Complain("warning: the key has only " + std::to_string(keyBytes) +
             " bytes; short keys are easy to guess (use 8 to 16)");
  }
}

// Says why the output cannot go where `kind` lies (a link, a folder, a device, FIFO or socket is
// never written to nor replaced); true for nothing or a regular file.
bool OutputMayBeThere(const PackOptions& options, OutputKind kind, const std::string& reason) {
  // Both accepted kinds return at once; the other kinds print their message and reach the false at
  // the end. The reason is used for Failed alone.
  switch (kind) {
    case OutputKind::Absent:
    case OutputKind::RegularFile:
      return true;
    case OutputKind::Link:
      Complain(options.output + ": a symbolic link; the output is never written through a link nor in its place: "
               "give the path of a regular file or a new name");
      break;
    case OutputKind::Folder:
      Complain(options.output + ": a folder; give the path of the program to write");
      break;
    case OutputKind::Other:
      Complain(options.output + ": not a regular file (a device, FIFO or socket is never written to nor replaced)");
      break;
    case OutputKind::Failed:
      Complain(options.output + ": cannot be looked at: " + reason);
      break;
  }
  return false;
}

// The key text padded as the reader pads it; wiped when it goes.
struct PaddedKey {
  std::uint8_t bytes[KEY_BUFFER_SIZE] = {};
  explicit PaddedKey(const std::string& key) {
    // Starts as zeros, and the copy below stops one byte before the end, so PadKey is handed a
    // text that ends in at least one zero.
    char text[KEY_BUFFER_SIZE] = {};
    std::memcpy(text, key.data(), std::min(key.size(), sizeof text - 1));
    PadKey(text);
    std::memcpy(bytes, text, sizeof bytes);
    // The local copy holds the key as well, and leaving the constructor would not clear it.
    WipeBytes(text, sizeof text);
  }
  ~PaddedKey() { Wipe(); }
  // May be called early and is called again by the destructor; the second call just overwrites the
  // same bytes.
  void Wipe() { WipeBytes(bytes, sizeof bytes); }
};

// Lets the integrity record writer, which writes to a ByteSink, feed the resource rewriter,
// turning its bool into 1 or 0. It keeps a reference, so the rewriter must outlive it.
class RewriterSink : public ByteSink {
 public:
  explicit RewriterSink(PeResourceRewriter& rewriter) : rewriter_(rewriter) {}
  int Write(const std::uint8_t* source, std::size_t count) override { return rewriter_.Write(source, count) ? 1 : 0; }

 private:
  PeResourceRewriter& rewriter_;
};

}  // namespace

// Returns EXIT_UNUSABLE when the options, inputs, stub or key cannot be used or the user keeps an
// existing file, and EXIT_NOT_ALL_WRITTEN when making or writing the output fails. The key is
// asked for only after the files, stub and output name have passed, so nobody types a key for a
// run that those would stop.
int RunPack(const PackOptions& options) {
  // Must stay declared before the wiper: locals are destroyed in reverse order, so the key text
  // still exists when the wiper runs.
  PackSettings settings;
  // The key text, once read into the settings, is wiped however the pack ends.
  const TextWipedOnExit keyWiper{settings.key};
  settings.compress = options.compress;
  settings.keyLength = static_cast<std::uint16_t>(options.keyLength);
  // Tests the option itself and not the narrowed copy above: 65552 cut to 16 bits becomes 16 and
  // would pass.
  if (options.keyLength < 1 || options.keyLength > 16) {
    Complain("--key-length must lie in 1 to 16");
    return EXIT_UNUSABLE;
  }
  if (!Utf8ToCp932(options.title, settings.title)) {
    Complain("the title holds characters that code page 932 lacks");
    return EXIT_UNUSABLE;
  }
  // Counted in encoded bytes, so 15 two-byte characters fit in 30 bytes and 16 need 32, one over
  // the limit.
  if (settings.title.size() > static_cast<std::size_t>(MAX_TITLE_LENGTH)) {
    Complain("the title has " + std::to_string(settings.title.size()) +
             " bytes in code page 932; it may have at most 31 (a Japanese character takes 2)");
    return EXIT_UNUSABLE;
  }
  // An empty name key is accepted and means that none was given; the exact length is asked of a
  // non-empty one only.
  if (!options.nameKey.empty() && !IsValidNameKey(options.nameKey.c_str())) {
    Complain("--name-key must be exactly 16 printable ASCII bytes");
    return EXIT_UNUSABLE;
  }
  settings.nameKey = options.nameKey;

  std::vector<PackFile> files;
  if (!CollectFiles(options.files, files)) return EXIT_UNUSABLE;

  // The stub: the one given, else the one installed with this tool, else the one it carries.
  std::unique_ptr<ByteReader> stub;
  std::string stubName = options.stub.empty() ? InstalledStubPath() : options.stub;
  // Kept as a flag because stubName later becomes a display text for the built-in stub, which must
  // not be compared as a path. A path that was given or found but cannot be opened ends the run;
  // the built-in stub serves only when there is no path.
  const bool stubFromFile = !stubName.empty();
  if (stubFromFile) {
    auto file = std::make_unique<FileByteReader>(stubName);
    if (!file->IsOpen()) {
      Complain(stubName + ": " + RegularFileProblem(file->status()));
      return EXIT_UNUSABLE;
    }
    stub = std::move(file);
  } else {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!EmbeddedStub(data, size)) {
      Complain("this kovessa was built without the Windows program Kovessa.exe; give one with --stub PATH");
      return EXIT_UNUSABLE;
    }
    stub = std::make_unique<MemoryByteReader>(data, size);
    stubName = "the built-in Kovessa.exe";
  }
  // A path that ends in a separator, such as out/, has an empty last part and so gives no name to
  // write under.
  if (Utf8Path(options.output).filename().empty()) {
    Complain(options.output + ": names no file; give the path of the program to write");
    return EXIT_UNUSABLE;
  }
  // Only nothing or a regular file lies at the output's name, and never an input or the stub.
  FileIdentity existing;
  std::string reason;
  const OutputKind kind = LookAtOutput(options.output, existing, reason);
  if (!OutputMayBeThere(options, kind, reason)) return EXIT_UNUSABLE;
  // Only for a regular file is the identity compared. Replacing an input or the stub would destroy
  // a file the user still needs.
  if (kind == OutputKind::RegularFile) {
    for (const PackFile& file : files) {
      if (static_cast<const HostPackInput&>(*file.input).Identity() == existing) {
        Complain(options.output + ": is the same file as the input " + file.path + "; give another output");
        return EXIT_UNUSABLE;
      }
    }
    if (stubFromFile && SameFile(options.output, stubName)) {
      Complain(options.output + ": is the same file as the stub " + stubName + "; give another output");
      return EXIT_UNUSABLE;
    }
  }
  PeResourceRewriter rewriter;
  std::string message;
  if (rewriter.Open(*stub, message) != StubStatus::Ok) {
    Complain(stubName + ": cannot be used as the stub: " + message);
    return EXIT_UNUSABLE;
  }

  std::string typed;
  if (!ObtainKeyText({options.keyGiven, options.key, options.keyFile, options.quiet}, "Key: ", true, typed)) {
    return EXIT_UNUSABLE;
  }
  // The result is held back so that the typed text is wiped on both outcomes before the function
  // can return.
  const bool keyOk = KeyToCp932(typed, settings.key);
  WipeText(typed);
  if (!keyOk) return EXIT_UNUSABLE;

  ContainerPacker packer;
  // Has to run while the settings still hold the key: the key text is wiped soon after, and the
  // later packer calls are not given the settings again.
  if (!packer.Check(settings, files, message)) {
    Complain(message);
    return EXIT_UNUSABLE;
  }
  if (!options.quiet) WarnAboutWeakKeys(options, settings.key.size());
  // The padded key, from which the integrity record's key is derived.
  PaddedKey padded(settings.key);
  // The padded form is all that is still needed here, so the text goes before the overwrite
  // question and the long work.
  WipeText(settings.key);

  // An existing output is replaced only when the user says so, before any work is done.
  ProgressBar progress(StandardErrorIsTerminal() && !options.quiet);
  const OverwritePolicy policy = OverwritePolicyOf(options.overwrite);
  bool replace = policy == OverwritePolicy::Yes;
  // Used when a file is there at the start and again if one appears before the output is placed. A
  // yes is remembered in replace, so it is not asked for twice and also reaches Place.
  const auto mayReplace = [&]() {
    if (!replace && policy == OverwritePolicy::Ask) replace = AskToOverwrite(PrintableHost(options.output), progress);
    if (!replace) {
      Complain(policy == OverwritePolicy::Ask
                   ? "kept the existing " + options.output + "; nothing was written"
                   : options.output + ": exists; nothing was written (--overwrite yes replaces it)");
    }
    return replace;
  };
  if (kind == OutputKind::RegularFile && !mayReplace()) return EXIT_UNUSABLE;

  // The failure returns below rely on this object's destructor to drop a file that was not placed.
  PackOutput output;
  if (!output.Create(options.output, reason)) {
    const std::string folder = PathUtf8(Utf8Path(options.output).parent_path());
    Complain(options.output + ": cannot be created in " + (folder.empty() ? std::string(".") : folder) + ": " + reason);
    return EXIT_NOT_ALL_WRITTEN;
  }
  // One scratch file for each thread that compresses: the threads share the files and the
  // pieces of the large ones, so even a single file keeps them all busy.
  const int threads = std::clamp(options.threads > 0 ? options.threads : engine::DefaultExtractThreads(), 1, engine::MAX_EXTRACT_THREADS);
  // This vector owns the scratch files and the next one lends plain pointers to the packer, so it
  // must outlive the packer's use of them.
  std::vector<std::unique_ptr<PackScratch>> scratch;
  std::vector<PackScratch*> scratchFiles;
  // Without compression the loop never runs, and Prepare receives an empty list.
  for (int i = 0; options.compress && i < threads; ++i) {
    scratch.push_back(CreatePackScratch(output.Folder(), reason));
    if (!scratch.back()) {
      Complain(options.output + ": no scratch file for the compressed data can be made beside it: " + reason);
      return EXIT_NOT_ALL_WRITTEN;
    }
    scratchFiles.push_back(scratch.back().get());
  }

  bool inputFailed = false;
  // Two stages, each with its own bytes: the files compressed, then the stream written.
  const auto stage = [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); };
  // Reads inputFailed when called, after Prepare or WriteStream may have set it, to tell a bad
  // input from a failed write in the exit status. The progress bar is cleared first so that the
  // message gets a line of its own.
  const auto failed = [&](const std::string& what) {
    progress.Clear();
    Complain(what + "; nothing was written");
    return inputFailed ? EXIT_UNUSABLE : EXIT_NOT_ALL_WRITTEN;
  };
  if (!packer.Prepare(scratchFiles, engine::MakeThreadJobRunner(), message, inputFailed, stage)) return failed(message);

  PackOutputBuffer buffer(output);
  std::ostream out(&buffer);
  const std::vector<std::uint32_t> blocks = packer.BlockSizes();
  // The integrity record is made from the stream as it is written and follows the blocks as a
  // resource of its own type, which the Windows program never looks at.
  const std::unique_ptr<IntegrityPrimitives> integrity = MakeHostIntegrity();
  std::vector<std::uint64_t> storedLengths;
  for (std::uint32_t size : packer.StoredSizes()) storedLengths.push_back(RoundUpToBlock(size));
  // The record's size is announced before its contents exist, and follows from the file count
  // alone. The bytes written after the stream must match this size.
  const TrailingResource recordResource{INTEGRITY_RECORD_TYPE, INTEGRITY_RECORD_NAME,
                                        static_cast<std::uint32_t>(IntegrityRecordSize(files.size()))};
  if (!rewriter.Begin(out, blocks, message, &recordResource)) return failed(options.output + ": " + message);
  RewriterSink sink(rewriter);
  // Bytes now flow from the packer through this writer, the sink and the rewriter to the stream,
  // its buffer and the output file.
  IntegrityRecordWriter recordWriter(sink, *integrity, packer.HeaderSize(), storedLengths);
  // The result is kept so that the padded key is wiped whether or not the start succeeded.
  const bool started = recordWriter.Start(padded.bytes);
  padded.Wipe();
  if (!started) return failed("the integrity record cannot be made (the cryptographic library failed)");
  if (!packer.WriteStream(recordWriter, message, inputFailed, stage)) return failed(message);
  std::vector<std::uint8_t> record;
  if (!recordWriter.Finish(record)) return failed("the integrity record cannot be made (the cryptographic library failed)");
  // The finished record goes straight to the rewriter, since passing it through recordWriter would
  // feed the record into itself. The rewriter is finished last, once all its data has arrived.
  if (!rewriter.Write(record.data(), record.size()) || !rewriter.Finish(message)) {
    return failed(options.output + ": " + message);
  }
  // The buffer may still hold up to 64 KiB, and its destructor writes nothing. Without this flush
  // the tail would be lacking when the file gets its name.
  out.flush();
  progress.Clear();
  // A stream stays bad after a failed write, so this one test also catches failures from before
  // the flush.
  if (!out) return failed(options.output + ": could not be written in full (is the disk full?)");

  PlaceOutcome placed = output.Place(replace, reason);
  // With --overwrite no, mayReplace prints its message and the run ends; with ask, a yes leads to
  // a second Place that may replace.
  if (placed == PlaceOutcome::Exists && !replace) {
    // A file took the output's name while the program was written.
    if (!mayReplace()) return EXIT_UNUSABLE;
    placed = output.Place(true, reason);
  }
  switch (placed) {
    case PlaceOutcome::Placed:
      break;
    case PlaceOutcome::Exists:
    case PlaceOutcome::Failed:
      return failed(options.output + ": cannot be put in place (" + reason + ")");
    case PlaceOutcome::NotRegular:
      Complain(options.output + ": something other than a regular file took its name meanwhile and was left alone; "
               "nothing was written");
      return EXIT_UNUSABLE;
  }
  // Quiet drops this summary, the key warnings and the progress bar, but errors are still printed.
  if (!options.quiet) {
    std::cout << PrintableHost(options.output) << ": " << files.size() << (files.size() == 1 ? " file, " : " files, ")
              << packer.StreamSize() << " container bytes in " << blocks.size()
              << (blocks.size() == 1 ? " block" : " blocks") << (options.compress ? ", compressed" : "")
              << ", with an integrity record\n";
  }
  return EXIT_ALL_WRITTEN;
}

}  // namespace kovessa::cli
