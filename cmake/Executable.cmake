# The program: the core library, the GTK shell and platform layer, and the embedded front end.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

file(GLOB_RECURSE GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/gtk/*.cpp)
add_library(vellumry_gtk STATIC ${GTK_SOURCES})
target_link_libraries(vellumry_gtk PUBLIC vellumry_core PkgConfig::GTK)

# The front end's table, compiled once for both executables.
add_library(vellumry_embedded_assets OBJECT ${VELLUMRY_EMBEDDED_ASSETS_CPP})
target_link_libraries(vellumry_embedded_assets PRIVATE vellumry_core)

add_executable(vellumry ${CMAKE_SOURCE_DIR}/src/main/main.cpp $<TARGET_OBJECTS:vellumry_embedded_assets>)
target_link_libraries(vellumry PRIVATE vellumry_release_config vellumry_gtk vellumry_core)
set_target_properties(vellumry PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The same program with the test configuration (loopback services, the test CA); built
# with the tests and never installed.
if(VELLUMRY_BUILD_TESTS)
  add_executable(vellumry-test ${CMAKE_SOURCE_DIR}/src/main/main.cpp $<TARGET_OBJECTS:vellumry_embedded_assets>)
  target_link_libraries(vellumry-test PRIVATE vellumry_test_config vellumry_gtk vellumry_core)
  set_target_properties(vellumry-test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# The desktop entry and the icon stand in for the version resource and icon group.
include(GNUInstallDirs)
install(TARGETS vellumry RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/software.quorvale.notes.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/public/brand/vellumry-icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME software.quorvale.notes.svg)
