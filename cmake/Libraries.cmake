# One static library per top folder of src/, vellumry_<folder>, from every .cpp below the
# folder, linked to exactly the folders that src/layers.txt puts below it: the folder stack
# is also the link graph, and a call up the stack fails to link. vellumry_core gathers them
# all (everything that needs no display) for the programs and the tests.
#
# Built elsewhere, as before: the GTK code (*/gtk/, cmake/Executable.cmake), the build
# configurations (net/config/, cmake/Net.cmake) and main/main.cpp (one per executable).
# Most of a source file's build goes to the headers and templates it shares with the files beside
# it: compiled eight to a unit, a folder parses and instantiates them once per unit.
function(vellumry_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

file(STRINGS ${CMAKE_SOURCE_DIR}/src/layers.txt _vellumry_layer_rows REGEX "^[a-z_]+:")
set(VELLUMRY_FOLDERS)
foreach(row ${_vellumry_layer_rows})
  string(REGEX MATCH "^([a-z_]+):(.*)$" _ "${row}")
  set(folder ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" below)
  separate_arguments(below UNIX_COMMAND "${below}")
  list(APPEND VELLUMRY_FOLDERS ${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/gtk/")
  list(FILTER sources EXCLUDE REGEX "/src/main/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/src/net/config/")
  add_library(vellumry_${folder} STATIC ${sources})
  vellumry_unity(vellumry_${folder})
  list(TRANSFORM below PREPEND vellumry_)
  target_link_libraries(vellumry_${folder} PUBLIC ${below})
endforeach()

# A folder without a row would silently not be built.
file(GLOB _vellumry_entries LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/*)
foreach(entry ${_vellumry_entries})
  get_filename_component(name ${entry} NAME)
  if(IS_DIRECTORY ${entry} AND NOT name IN_LIST VELLUMRY_FOLDERS)
    message(FATAL_ERROR "src/${name} has no row in src/layers.txt")
  endif()
endforeach()

# What every folder builds with: the source root for includes and the libraries the lowest
# folder hands up to all (JSON, OpenSSL, GLib, Brotli, threads).
target_include_directories(vellumry_common PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vellumry_common PUBLIC nlohmann_json::nlohmann_json OpenSSL::Crypto PkgConfig::GLIB
                      PkgConfig::BROTLI Threads::Threads)

# Every folder parses the JSON library and the same standard headers: they are parsed once,
# into one precompiled header that all folders share (scripts/tidy.sh hides it from clang).
target_precompile_headers(vellumry_common PRIVATE <nlohmann/json.hpp> <filesystem> <functional> <optional> <string>
                          <string_view> <vector>)
foreach(folder ${VELLUMRY_FOLDERS})
  if(NOT folder STREQUAL "common")
    target_precompile_headers(vellumry_${folder} REUSE_FROM vellumry_common)
  endif()
endforeach()

add_library(vellumry_core INTERFACE)
list(TRANSFORM VELLUMRY_FOLDERS PREPEND vellumry_ OUTPUT_VARIABLE _vellumry_folder_libraries)
target_link_libraries(vellumry_core INTERFACE ${_vellumry_folder_libraries})
