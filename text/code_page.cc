#include "text/code_page.h"

#include <iconv.h>

#include <cerrno>

#include "container/wipe_bytes.h"

namespace kovessa {

namespace {

int Convert(const char* to, const char* from, const std::string& input, std::string& output) {
  output.clear();
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return 0;
  }
  std::string result;
  result.resize(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* out = result.data();
  std::size_t outLeft = result.size();
  bool good = true;
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      // Every character fits the output (at most four bytes for one input byte), so any
      // failure is an invalid, cut or unmappable character.
      good = false;
      break;
    }
  }
  // A shift state would be flushed here; neither encoding has one, but a cut sequence shows.
  if (good && iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    good = false;
  }
  iconv_close(converter);
  if (!good) {
    // What was converted before the fault may be part of a key.
    WipeText(result);
    return 0;
  }
  result.resize(result.size() - outLeft);
  output = std::move(result);
  return 1;
}

}  // namespace

int Cp932ToUtf8(const std::string& cp932, std::string& utf8) { return Convert("UTF-8", "CP932", cp932, utf8); }

int Utf8ToCp932(const std::string& utf8, std::string& cp932) { return Convert("CP932", "UTF-8", utf8, cp932); }

}  // namespace kovessa
