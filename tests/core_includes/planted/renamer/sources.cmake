set(renamer_logic_sources
  logic.cc
)
list(TRANSFORM renamer_logic_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
