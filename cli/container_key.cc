/*
 * Turns a key from the command line, a file, standard input or a terminal into the fixed-size
 * padded buffer that unlocks a container session. UnlockContainer drives the sequence: it reads
 * the title, takes the text from ObtainKeyText, passes it through PadTypedKey and hands the result
 * to UnlockSession. The text and the padded buffer are wiped before the verdict is acted on, so a
 * retry starts from newly typed input.
 */
#include "cli/container_key.h"

#include <cstring>
#include <iostream>

#include "container/key_check.h"
#include "cli/exit_status.h"
#include "cli/line_input.h"
#include "cli/printable_text.h"
#include "cli/terminal.h"
#include "container/title.h"
#include "container/wipe_bytes.h"
#include "text/code_page.h"

namespace kovessa::cli {

// Sources are tried in a fixed order: -k wins over a key file, and the terminal prompt is the last
// resort. `askTwice` has an effect only at that last prompt.
bool ObtainKeyText(const KeySource& source, const std::string& prompt, bool askTwice, std::string& typed) {
  if (source.keyGiven) {
    typed.reserve(source.key.size() + 1);
    typed = source.key;
    return true;
  }
  if (source.keyFile == "-") {
    // Standard input, read where it stands; a terminal there is typed at without echo.
    if (StandardInputIsTerminal()) {
      if (ReadSecretLine(prompt, typed)) return true;
      std::cerr << "kovessa: no key was typed\n";
      return false;
    }
    std::string line;
    const LineStatus status = ReadStandardInputLine(line);
    typed.reserve(line.size() + 1);
    typed = line;
    WipeText(line);
    return FinishKeyFileRead("standard input", status, typed);
  }
  if (!source.keyFile.empty()) {
    return ReadKeyFile(source.keyFile, typed);
  }
  // Piped input is read as a key only when asked for with "-", so it is refused here.
  if (!StandardInputIsTerminal()) {
    std::cerr << "kovessa: standard input is not a terminal: give the key with --key-file FILE (-: standard input) or -k KEY\n";
    return false;
  }
  std::string again;
  if (!ReadSecretLine(prompt, typed) || (askTwice && !ReadSecretLine("Key again: ", again))) {
    WipeText(typed);
    WipeText(again);
    std::cerr << "kovessa: no key was typed\n";
    return false;
  }
  // Compared before `again` is wiped, since the wipe destroys what the comparison needs.
  const bool same = !askTwice || typed == again;
  WipeText(again);
  if (!same) {
    WipeText(typed);
    std::cerr << "kovessa: the two keys differ; nothing was written\n";
    return false;
  }
  return true;
}

bool PadTypedKey(const std::string& typed, bool quiet, char padded[KEY_BUFFER_SIZE]) {
  // Room for the whole conversion up front (code page 932 never takes more bytes than UTF-8),
  // so that no grown copy of the key is left behind.
  std::string cp932;
  cp932.reserve(typed.size() + 1);
  if (!Utf8ToCp932(typed, cp932)) {
    WipeText(cp932);
    std::cerr << "kovessa: the key holds characters that code page 932 lacks\n";
    return false;
  }
  // Only the bytes before the first zero byte count, so text that starts with one is treated as
  // empty.
  const std::size_t length = std::strlen(cp932.c_str());
  if (length == 0) {
    WipeText(cp932);
    std::cerr << "kovessa: the key is empty\n";
    return false;
  }
  if (length > PADDED_KEY_LENGTH && !quiet) {
    std::cerr << "kovessa: only the first 16 bytes of the key count\n";
  }
  std::memset(padded, 0, KEY_BUFFER_SIZE);
  // The cut counts bytes, not characters: 15 ASCII letters and a two-byte character make 17 bytes,
  // and only the first byte of that character is kept.
  std::memcpy(padded, cp932.c_str(), length < PADDED_KEY_LENGTH ? length : PADDED_KEY_LENGTH);
  WipeText(cp932);
  PadKey(padded);
  return true;
}

int UnlockContainer(KeySource& source, const std::string& containerPath, ContainerSession& session) {
  // However this ends, the key given with -k is wiped with the rest.
  const TextWipedOnExit wiper{source.key};
  ContainerContext& context = session.context;
  // The title has to be read first because the prompt below shows it.
  if (!ReadTitle(context)) {
    std::cerr << "kovessa: " << PrintableHost(containerPath) << ": the container header is damaged\n";
    return EXIT_UNUSABLE;
  }
  // A key typed at the terminal may be mistyped: it is asked again, as a key given any other way
  // is not.
  const bool typing = !source.keyGiven && source.keyFile.empty() && StandardInputIsTerminal();
  const int tries = typing ? KEY_TRIES : 1;
  // No condition here: the loop ends by a return or by the break after the last rejected try. With
  // three tries, the first two rejections prompt again and the third breaks.
  for (int attempt = 1;; ++attempt) {
    std::string typed;
    if (!ObtainKeyText(source, std::string("Key for \"") + PrintableCp932(context.title) + "\": ", false, typed)) {
      return EXIT_UNUSABLE;
    }
    char padded[KEY_BUFFER_SIZE];
    const bool padOk = PadTypedKey(typed, source.quiet, padded);
    WipeText(typed);
    // `padded` is not filled when PadTypedKey fails, so UnlockSession is skipped; Rejected merely
    // fills the place until the return below, which grants no further try.
    const KeyVerdict verdict = padOk ? UnlockSession(session, padded) : KeyVerdict::Rejected;
    WipeBytes(padded, sizeof padded);
    if (!padOk) return EXIT_UNUSABLE;
    if (verdict == KeyVerdict::Damaged) {
      std::cerr << "kovessa: " << PrintableHost(containerPath) << ": the container header is damaged\n";
      return EXIT_UNUSABLE;
    }
    if (verdict == KeyVerdict::Accepted) return 0;
    if (attempt >= tries) break;
    ShowPrompt("Wrong key (upper and lower case count as different characters); try again.\n");
  }
  std::cerr << "kovessa: wrong key: this is not the key the container was made with"
               " (upper and lower case count as different characters)"
            << (tries > 1 ? "; " + std::to_string(tries) + " tries" : std::string()) << "\n";
  return EXIT_WRONG_KEY;
}

}  // namespace kovessa::cli
