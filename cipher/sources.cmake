# The cipher: Blowfish, its tables and its wide x86 path.
set(cipher_sources
  blowfish.cc
  blowfish_tables.cc
  blowfish_wide_x86.cc
)
list(TRANSFORM cipher_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
