# The container: context, key check, headers, block stream, names, extraction, integrity, LZSS.
set(container_sources
  key_check.cc
  session.cc
  stream_progress.cc
  container_context.cc
  header_cursor.cc
  block_stream.cc
  title.cc
  name_key.cc
  name_unscramble.cc
  container_header.cc
  plain_file_name.cc
  extract_all.cc
  data_source.cc
  stored_file_source.cc
  stream_range.cc
  stored_file_job.cc
  verify_all.cc
  integrity_record.cc
  integrity_tags.cc
  integrity_check.cc
  lzss_decoder.cc
  file_streams.cc
)
list(TRANSFORM container_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
