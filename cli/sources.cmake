# The command-line tool: its logic as every host builds it, the side of each host seam per
# system, and the entry of each system apart, so that the tests link the same logic the tool does.
set(cli_sources
  main.cc
  terminal.cc
  line_input.cc
  opened_container.cc
  info_command.cc
  extract_command.cc
  terminal_user.cc
  pack_command.cc
  pack_output.cc
  container_key.cc
  test_command.cc
  file_reason_text.cc
  info_json.cc
  progress.cc
  name_key_command.cc
  name_key_choice.cc
  file_choice.cc
  help_format.cc
  standard_output.cc
  integrity_report.cc
)
# What the tool prints and reads at the terminal (a library of its own, so that tests reach it).
set(cli_text_sources
  printable_text.cc
)
set(cli_posix_sources
  terminal_posix.cc
  line_input_posix.cc
  pack_output_posix.cc
  embedded_stub.cc
  installed_stub.cc
  name_pattern_posix.cc
  host_integrity_posix.cc
)
set(cli_win32_sources
  terminal_win32.cc
  line_input_win32.cc
  pack_output_win32.cc
  embedded_stub_win32.cc
  installed_stub_win32.cc
  name_pattern_win32.cc
  host_integrity_win32.cc
)
set(cli_posix_entry_sources
  entry_posix.cc
)
set(cli_win32_entry_sources
  entry_win32.cc
)
foreach(list_name cli_sources cli_text_sources cli_posix_sources cli_win32_sources cli_posix_entry_sources
    cli_win32_entry_sources)
  list(TRANSFORM ${list_name} PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
endforeach()
