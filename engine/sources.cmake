# The extraction engine, and the host side of its threads for each system.
set(engine_sources
  parallel_data_source.cc
  background_output_writer.cc
  file_jobs.cc
  thread_jobs.cc
)
set(engine_posix_sources
  thread_host_posix.cc
)
set(engine_win32_sources
  thread_host_win32.cc
)
list(TRANSFORM engine_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
list(TRANSFORM engine_posix_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
list(TRANSFORM engine_win32_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
