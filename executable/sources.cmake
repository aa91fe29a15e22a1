# The executable formats: PE and NE resources, the PE resource writer, detection of a container.
set(executable_sources
  resource_reader.cc
  pe_walker.cc
  pe_resources.cc
  ne_resources.cc
  executable_block_source.cc
  container_detect.cc
  pe_checksum.cc
  pe_resource_tables.cc
  pe_section_placement.cc
  pe_resource_writer.cc
)
list(TRANSFORM executable_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
