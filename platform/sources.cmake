# The implementations of the seams, one list per host or library they stand on.

# Block sources and files that standard C++ serves on any host.
set(platform_portable_sources
  memory_block_source.cc
  folder_block_source.cc
  stream_block_source.cc
  regular_file.cc
)
# The POSIX file seam and its helpers.
set(platform_posix_sources
  pack_files_posix.cc
  posix_file_system.cc
  temporary_registry.cc
)
# The Win32 file seam and text conversion, shared by every Windows program.
set(platform_win32_sources
  win32_text.cc
  win32_file_system.cc
)
# The last error of the Win32 seam: per thread for programs with threads, a single one for the
# rename program, which has neither threads nor a C runtime.
set(platform_win32_threaded_error_sources
  win32_last_error_per_thread.cc
)
set(platform_win32_single_error_sources
  win32_last_error_single.cc
)
# The block source over the program's own resources (the Windows program).
set(platform_win32_module_sources
  win32_block_source.cc
)
# What the console tool needs on Windows: pack files, a mapped file seam, code pages by Windows.
set(platform_win32_tool_sources
  pack_files_win32.cc
  mapped_win32_file_system.cc
  code_page_win32.cc
)
# The integrity seam over OpenSSL's libcrypto and over Windows CNG.
set(platform_openssl_sources
  openssl_integrity.cc
)
set(platform_cng_sources
  cng_integrity.cc
)
# Seams for tests and fuzz targets: the in-memory file system and the recording user.
set(platform_testing_sources
  test_file_system.cc
  recording_user.cc
)
foreach(list_name
    platform_portable_sources platform_posix_sources platform_win32_sources
    platform_win32_threaded_error_sources platform_win32_single_error_sources
    platform_win32_module_sources platform_win32_tool_sources platform_openssl_sources
    platform_cng_sources platform_testing_sources)
  list(TRANSFORM ${list_name} PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
endforeach()
