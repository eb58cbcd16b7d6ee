# The program: the core library, the GTK shell and platform layer, and the embedded front end.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

file(GLOB_RECURSE GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/gtk/*.cpp)
add_library(vellumry_gtk STATIC ${GTK_SOURCES})
target_link_libraries(vellumry_gtk PUBLIC vellumry_core PkgConfig::GTK)

include(${CMAKE_SOURCE_DIR}/cmake/UpdateTrust.cmake)
vellumry_update_trust_source(${CMAKE_SOURCE_DIR}/packaging/update/release-trust.json
                             ${CMAKE_BINARY_DIR}/generated/update_trust_release.cpp)
add_executable(vellumry ${CMAKE_SOURCE_DIR}/src/main/main.cpp ${VELLUMRY_EMBEDDED_ASSETS_CPP}
               ${CMAKE_BINARY_DIR}/generated/update_trust_release.cpp)
target_link_libraries(vellumry PRIVATE vellumry_gtk vellumry_core)
set_target_properties(vellumry PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The desktop entry and the icon stand in for the version resource and icon group.
include(GNUInstallDirs)
install(TARGETS vellumry RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/software.quorvale.notes.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/public/brand/vellumry-icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME software.quorvale.notes.svg)
