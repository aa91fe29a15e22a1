# Writes containers (tests and packing; never part of the self-decrypting program).
set(creator_sources
  ecb_encrypt.cc
  lzss_encoder.cc
  name_scramble.cc
  container_writer.cc
  container_packer.cc
  stored_names.cc
  integrity_record_writer.cc
)
list(TRANSFORM creator_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
