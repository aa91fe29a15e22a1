// Loaded into the tool with LD_PRELOAD by the tests: every open with O_TMPFILE fails as it does on
// a file system without nameless files (EOPNOTSUPP), so that the tool's road for such file
// systems runs on this one. Everything else goes to the C library unchanged.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

// Stands between a program and the C library's open calls, refusing requests for nameless files
// and passing on the rest. The flag tests come first: they decide whether the caller sent a mode
// at all and whether the call is refused. The comparison is with the whole of O_TMPFILE because on
// Linux that value contains the O_DIRECTORY bit, so a test for any common bit would also refuse a
// plain open of a folder. The two macros then produce the C functions that take the library's
// names.
bool Nameless(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }
// The caller passes a mode just in these two cases; reading a variable argument that was never
// passed is undefined behaviour.
bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || Nameless(flags); }

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

}  // namespace

// RTLD_NEXT looks past this library, so the call does not come back here, and #name keeps open64
// on open64. The static pointer is looked up on the first call let through.
#define KOVESSA_SHIM_OPEN(name)                                                  \
  extern "C" int name(const char* path, int flags, ...) {                        \
    mode_t mode = 0;                                                             \
    if (TakesMode(flags)) {                                                      \
      va_list rest;                                                              \
      va_start(rest, flags);                                                     \
      mode = static_cast<mode_t>(va_arg(rest, int));                             \
      va_end(rest);                                                              \
    }                                                                            \
    if (Nameless(flags)) {                                                       \
      errno = EOPNOTSUPP;                                                        \
      return -1;                                                                 \
    }                                                                            \
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, #name));    \
    return next(path, flags, mode);                                              \
  }

// A separate macro because the folder descriptor comes first and must be passed on for relative
// paths.
#define KOVESSA_SHIM_OPENAT(name)                                                \
  extern "C" int name(int folder, const char* path, int flags, ...) {            \
    mode_t mode = 0;                                                             \
    if (TakesMode(flags)) {                                                      \
      va_list rest;                                                              \
      va_start(rest, flags);                                                     \
      mode = static_cast<mode_t>(va_arg(rest, int));                             \
      va_end(rest);                                                              \
    }                                                                            \
    if (Nameless(flags)) {                                                       \
      errno = EOPNOTSUPP;                                                        \
      return -1;                                                                 \
    }                                                                            \
    static const auto next = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, #name));  \
    return next(folder, path, flags, mode);                                      \
  }

// Programs built for large files may call the 64 names, so all four are covered.
KOVESSA_SHIM_OPEN(open)
KOVESSA_SHIM_OPEN(open64)
KOVESSA_SHIM_OPENAT(openat)
KOVESSA_SHIM_OPENAT(openat64)
