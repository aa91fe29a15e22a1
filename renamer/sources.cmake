# The rename program. Its logic is portable and part of the core; the Windows entry, the
# broadcast of its reports and the small runtime that stands in for the C runtime are not.
set(renamer_logic_sources
  rename_program.cc
  report_tag.cc
)
set(renamer_win32_sources
  stolname_main.cc
  broadcast_reports.cc
)
set(renamer_runtime_sources
  freestanding_runtime.cc
)
list(TRANSFORM renamer_logic_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
list(TRANSFORM renamer_win32_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
list(TRANSFORM renamer_runtime_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
