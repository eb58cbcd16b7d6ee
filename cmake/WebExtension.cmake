# The module WebKit loads into each web process (src/shell/gtk/extension), built as a shared
# library and embedded into the executable, which writes it out to its private runtime folder
# at start: the program still needs no files beside it.
pkg_check_modules(WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(
  vellumry_page_extension MODULE
  ${CMAKE_SOURCE_DIR}/src/shell/gtk/extension/page_extension.c ${CMAKE_SOURCE_DIR}/src/shell/gtk/extension/page_memory.c
  ${CMAKE_SOURCE_DIR}/src/shell/gtk/extension/page_calls.c)
target_link_libraries(vellumry_page_extension PRIVATE PkgConfig::WEB_EXTENSION)
set_target_properties(vellumry_page_extension PROPERTIES C_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY
                                                         ${CMAKE_BINARY_DIR}/page-extension)
# Debug information would only make the embedded copy larger.
target_link_options(vellumry_page_extension PRIVATE -s)

set(VELLUMRY_PAGE_EXTENSION_CPP ${CMAKE_BINARY_DIR}/generated/page_extension.cpp)
add_custom_command(
  OUTPUT ${VELLUMRY_PAGE_EXTENSION_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=$<TARGET_FILE:vellumry_page_extension> -DOUTPUT=${VELLUMRY_PAGE_EXTENSION_CPP}
          -DSYMBOL=kPageExtension -P ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake
  DEPENDS vellumry_page_extension ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake
  VERBATIM)
target_sources(vellumry_gtk PRIVATE ${VELLUMRY_PAGE_EXTENSION_CPP})
