# Short names, the rename list and the wipe.
set(longnames_sources
  path_join.cc
  rename_list.cc
  short_names.cc
  name_set.cc
  wipe.cc
)
# What the rename program takes of them: it links no C runtime, so only what it calls.
set(longnames_rename_program_sources
  rename_list.cc
  wipe.cc
  path_join.cc
)
list(TRANSFORM longnames_rename_program_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
list(TRANSFORM longnames_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
