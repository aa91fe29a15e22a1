# The Windows program. Its entry is compiled into each program apart from the library.
set(shell_sources
  shell_state.cc
  shell_lifecycle.cc
  main_window.cc
  file_list.cc
  background_extraction.cc
  rename_messages.cc
  dialogs.cc
  pictures.cc
  pumping_wait.cc
  string_message_box.cc
  window_user.cc
  clean_up.cc
  directory_lock.cc
  exit_road.cc
)
set(shell_entry_sources
  win_main.cc
)
list(TRANSFORM shell_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
list(TRANSFORM shell_entry_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
