# Text conversion. Code page conversion has a portable form here and a Windows form in
# platform/ (platform_win32_code_page_sources); the rest serves every host.
set(text_sources
  cp932_path.cc
  utf8.cc
)
set(text_code_page_sources
  code_page.cc
)
list(TRANSFORM text_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
list(TRANSFORM text_code_page_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
