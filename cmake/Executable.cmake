# The program: the core library, the GTK shell and platform layer, and the embedded front end.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 x11)

file(GLOB_RECURSE GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/gtk/*.cpp)
add_library(vellumry_gtk STATIC ${GTK_SOURCES})
target_link_libraries(vellumry_gtk PUBLIC vellumry_core PkgConfig::GTK)
vellumry_unity(vellumry_gtk)

# The front end's table and the program's entry, each compiled once for every executable:
# the programs differ only in the configuration they link.
add_library(vellumry_embedded_assets OBJECT ${VELLUMRY_EMBEDDED_ASSETS_CPP})
target_link_libraries(vellumry_embedded_assets PRIVATE vellumry_core)
add_library(vellumry_entry OBJECT ${CMAKE_SOURCE_DIR}/src/main/main.cpp)
target_link_libraries(vellumry_entry PRIVATE vellumry_gtk vellumry_core)

add_executable(vellumry $<TARGET_OBJECTS:vellumry_entry> $<TARGET_OBJECTS:vellumry_embedded_assets>)
target_link_libraries(vellumry PRIVATE vellumry_release_config vellumry_gtk vellumry_core)
set_target_properties(vellumry PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The same program with the test configuration (loopback services, the test CA); built
# with the tests and never installed.
if(VELLUMRY_BUILD_TESTS)
  add_executable(vellumry-test $<TARGET_OBJECTS:vellumry_entry> $<TARGET_OBJECTS:vellumry_embedded_assets>)
  target_link_libraries(vellumry-test PRIVATE vellumry_test_config vellumry_gtk vellumry_core)
  set_target_properties(vellumry-test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # The test program one release later, for the end-to-end update from one to the other.
  add_executable(vellumry-test-next $<TARGET_OBJECTS:vellumry_entry> $<TARGET_OBJECTS:vellumry_embedded_assets>)
  target_link_libraries(vellumry-test-next PRIVATE vellumry_test_next_config vellumry_gtk vellumry_core)
  set_target_properties(vellumry-test-next PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# The desktop entry and the icon stand in for the version resource and icon group.
include(GNUInstallDirs)
install(TARGETS vellumry RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/software.quorvale.notes.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/public/brand/vellumry-icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME software.quorvale.notes.svg)

# A setup program: `program` and the icon embedded at brotli's `quality`, installed per user by
# tools/setup, with the version of `config` recorded. The embedded program carries no debug
# information: it is most of the executable's size, and compressing it cost minutes per build.
# vellumry-setup is the release's "installer" asset; the test setups install the test programs for
# the tests of an installed copy's update.
add_library(vellumry_setup_main OBJECT ${CMAKE_SOURCE_DIR}/tools/setup/main.cpp)
target_link_libraries(vellumry_setup_main PRIVATE vellumry_core)
function(vellumry_add_setup name program config payload quality)
  add_custom_command(
    OUTPUT ${payload}/vellumry ${payload}/vellumry-icon.svg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${payload}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:${program}> ${payload}/vellumry
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/public/brand/vellumry-icon.svg ${payload}/vellumry-icon.svg
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/public/brand/vellumry-icon.svg
    VERBATIM)
  set(source ${CMAKE_BINARY_DIR}/generated/${name}_payload.cpp)
  vellumry_embed_folder(${payload} ${source} setup_payload ${payload}/vellumry ${payload}/vellumry-icon.svg QUALITY
                        ${quality})
  add_executable(${name} $<TARGET_OBJECTS:vellumry_setup_main> ${source})
  target_link_libraries(${name} PRIVATE vellumry_core ${config})
  # The setup installs a copy of itself beside the program, for the uninstall command: without
  # debug information, that copy is about the size of the program.
  target_link_options(${name} PRIVATE -Wl,--strip-debug)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

vellumry_add_setup(vellumry-setup vellumry vellumry_release_config ${CMAKE_BINARY_DIR}/setup-payload 11)
if(VELLUMRY_BUILD_TESTS)
  # The test setups are only read by the tests: quality 9 takes a second where 11 took twelve, for
  # a payload 5% larger.
  vellumry_add_setup(vellumry-setup-test vellumry-test vellumry_test_config ${CMAKE_BINARY_DIR}/setup-test-payload 9)
  vellumry_add_setup(vellumry-setup-test-next vellumry-test-next vellumry_test_next_config
                     ${CMAKE_BINARY_DIR}/setup-test-next-payload 9)
  # The update of an installed copy runs with these real programs in the unit tests.
  target_compile_definitions(vellumry_tests PRIVATE
                             VELLUMRY_SETUP_TEST_BIN="$<TARGET_FILE:vellumry-setup-test>"
                             VELLUMRY_SETUP_TEST_NEXT_BIN="$<TARGET_FILE:vellumry-setup-test-next>"
                             VELLUMRY_TEST_NEXT_BIN="${CMAKE_BINARY_DIR}/setup-test-next-payload/vellumry")
  add_dependencies(vellumry_tests vellumry-setup-test vellumry-setup-test-next)
endif()
