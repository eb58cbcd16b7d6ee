# The embedded front end. A host tool, run at build time, turns a folder of built files into a
# C++ source defining an AssetTable (brotli bodies, MIME types, hashed index, script hashes).
#
# Sets VELLUMRY_EMBEDDED_ASSETS_CPP (with VELLUMRY_BUILD_APP): the table of ${VELLUMRY_DIST_DIR},
# defining vellumry::assets::embedded_assets(); only the app executable compiles it.
# With the target vellumry_tests: a fixture table from tests/fixtures/assets, defining
# vellumry::assets::fixture_assets(), compiled into the tests.

add_library(vellumry_embed STATIC ${CMAKE_SOURCE_DIR}/tools/embed_assets/embed.cpp)
target_include_directories(vellumry_embed PUBLIC ${CMAKE_SOURCE_DIR}/tools/embed_assets ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vellumry_embed PUBLIC PkgConfig::BROTLI OpenSSL::Crypto Threads::Threads)

add_executable(vellumry_embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets/main.cpp)
target_link_libraries(vellumry_embed_assets PRIVATE vellumry_embed)

# The depfile names every file and folder read, so an edit, an added or a removed file in the
# folder regenerates the table even when nothing else says the folder changed. The other arguments
# are what the folder's files come from, and QUALITY <0-11> the brotli quality (11 unless given).
function(vellumry_embed_folder folder output function_name)
  cmake_parse_arguments(PARSE_ARGV 3 embed "" "QUALITY" "")
  if(NOT DEFINED embed_QUALITY)
    set(embed_QUALITY 11)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND vellumry_embed_assets --function ${function_name} --depfile ${output}.d --quality ${embed_QUALITY}
            ${folder} ${output}
    DEPENDS vellumry_embed_assets ${embed_UNPARSED_ARGUMENTS}
    DEPFILE ${output}.d
    COMMENT "Embedding ${folder} as ${function_name}()"
    VERBATIM)
endfunction()

if(VELLUMRY_BUILD_APP)
  if(NOT DEFINED VELLUMRY_DIST_DIR)
    set(VELLUMRY_DIST_DIR ${CMAKE_SOURCE_DIR}/desktop-dist)
  endif()
  set(VELLUMRY_EMBEDDED_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
  set(_vellumry_dist_deps)
  if(TARGET frontend)
    list(APPEND _vellumry_dist_deps frontend)
  endif()
  # The stamp changes whenever npm rebuilt the folder.
  if(DEFINED FRONTEND_STAMP)
    list(APPEND _vellumry_dist_deps ${FRONTEND_STAMP})
  endif()
  vellumry_embed_folder(${VELLUMRY_DIST_DIR} ${VELLUMRY_EMBEDDED_ASSETS_CPP} embedded_assets ${_vellumry_dist_deps})
endif()

if(TARGET vellumry_tests)
  set(_vellumry_fixture_cpp ${CMAKE_BINARY_DIR}/generated/fixture_assets.cpp)
  vellumry_embed_folder(${CMAKE_SOURCE_DIR}/tests/fixtures/assets ${_vellumry_fixture_cpp} fixture_assets)
  target_sources(vellumry_tests PRIVATE ${_vellumry_fixture_cpp})
  target_link_libraries(vellumry_tests PRIVATE vellumry_embed)
  target_compile_definitions(vellumry_tests PRIVATE
    VELLUMRY_ASSET_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/assets"
    VELLUMRY_PUBLIC_DIR="${CMAKE_SOURCE_DIR}/public")
endif()
