# The warnings of every build (native, sanitizer, fuzz, and both Windows cross builds), and
# KOVESSA_WERROR to make them errors, as CI does.
option(KOVESSA_WERROR "Treat compiler warnings as errors" OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-restrict)  # false alarms of GCC 12 in std::string concatenation
  endif()
  if(KOVESSA_WERROR)
    add_compile_options(-Werror)
  endif()
endif()
