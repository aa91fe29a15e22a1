# Checks that the portable core includes nothing but itself and the C++ standard library:
#   cmake -DKOVESSA_CHECKOUT=<checkout> -P cmake/check_core_includes.cmake
# The core is every header and source of cipher/, container/, longnames/ and seams/, and the
# logic of renamer/ (renamer_logic_sources in renamer/sources.cmake, with their headers). A
# quoted include must name a core file by its path from the checkout; an angled one must be a
# header of the C++ standard library. Each include that breaks this is named, and the check
# fails.
cmake_minimum_required(VERSION 3.20)
if(NOT KOVESSA_CHECKOUT)
  message(FATAL_ERROR "usage: cmake -DKOVESSA_CHECKOUT=<checkout> -P check_core_includes.cmake")
endif()
get_filename_component(checkout "${KOVESSA_CHECKOUT}" ABSOLUTE)

set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
  cwctype deque exception execution expected filesystem format forward_list fstream functional
  future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
  map mdspan memory memory_resource mutex new numbers numeric optional ostream print queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span spanstream
  sstream stack stacktrace stdexcept stdfloat stop_token streambuf string string_view syncstream
  system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility
  valarray variant vector version)
# The processor's vector intrinsics for the wide cipher path: shipped by the compiler itself,
# the same on every system, and no interface of one.
set(compiler_headers immintrin.h)

file(GLOB core_files LIST_DIRECTORIES false RELATIVE "${checkout}"
  "${checkout}/cipher/*.h" "${checkout}/cipher/*.cc"
  "${checkout}/container/*.h" "${checkout}/container/*.cc"
  "${checkout}/longnames/*.h" "${checkout}/longnames/*.cc"
  "${checkout}/seams/*.h" "${checkout}/seams/*.cc")
if(NOT EXISTS "${checkout}/renamer/sources.cmake")
  message(FATAL_ERROR "${checkout}/renamer/sources.cmake is missing: which of renamer/ is core is unknown")
endif()
include("${checkout}/renamer/sources.cmake")
foreach(source IN LISTS renamer_logic_sources)
  file(RELATIVE_PATH relative "${checkout}" "${source}")
  list(APPEND core_files "${relative}")
  string(REGEX REPLACE "\\.cc$" ".h" header "${relative}")
  if(EXISTS "${checkout}/${header}")
    list(APPEND core_files "${header}")
  endif()
endforeach()
list(REMOVE_DUPLICATES core_files)
list(LENGTH core_files core_file_count)
if(core_file_count EQUAL 0)
  message(FATAL_ERROR "no core files under ${checkout}")
endif()

set(violations 0)
foreach(file IN LISTS core_files)
  file(STRINGS "${checkout}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      if(NOT CMAKE_MATCH_1 IN_LIST core_files)
        message("${file}: \"${CMAKE_MATCH_1}\" is no file of the core")
        math(EXPR violations "${violations} + 1")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      if(NOT CMAKE_MATCH_1 IN_LIST standard_headers AND NOT CMAKE_MATCH_1 IN_LIST compiler_headers)
        message("${file}: <${CMAKE_MATCH_1}> is no header of the C++ standard library")
        math(EXPR violations "${violations} + 1")
      endif()
    else()
      string(STRIP "${line}" shown)
      message("${file}: \"${shown}\" names no header this check can follow")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} includes leave the core")
endif()
message("the core's ${core_file_count} files include only the core and the C++ standard library")
