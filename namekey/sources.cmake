# Recovery of an unknown name key, and its name model.
set(namekey_sources
  name_model.cc
  name_model_table.cc
  file_signatures.cc
  key_recovery.cc
  container_evidence.cc
  word_layer.cc
  word_table.cc
)
list(TRANSFORM namekey_sources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
