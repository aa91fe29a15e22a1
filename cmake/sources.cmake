# Every folder's list of sources, for the native build and both Windows builds.
get_filename_component(_kovessa_checkout "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
foreach(folder cipher container longnames renamer text platform executable engine creator namekey
               shell cli)
  include("${_kovessa_checkout}/${folder}/sources.cmake")
endforeach()
# The portable core: standard library only.
set(core_sources ${cipher_sources} ${container_sources} ${longnames_sources} ${renamer_logic_sources})
