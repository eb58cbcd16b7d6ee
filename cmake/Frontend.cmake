# Builds the front end (notes/) into desktop-dist/ with npm; the stamp tracks the sources.
# -DVELLUMRY_PREBUILT_DIST=<folder> embeds an already built front end instead (no npm).
if(VELLUMRY_PREBUILT_DIST)
  set(VELLUMRY_DIST_DIR ${VELLUMRY_PREBUILT_DIST})
  add_custom_target(frontend)
  return()
endif()

find_program(NPM npm REQUIRED)
set(VELLUMRY_DIST_DIR ${CMAKE_SOURCE_DIR}/desktop-dist)
file(GLOB_RECURSE FRONTEND_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/notes/src/*
  ${CMAKE_SOURCE_DIR}/public/*)
list(APPEND FRONTEND_INPUTS
  ${CMAKE_SOURCE_DIR}/notes/index.html
  ${CMAKE_SOURCE_DIR}/notes/package.json
  ${CMAKE_SOURCE_DIR}/notes/package-lock.json
  ${CMAKE_SOURCE_DIR}/notes/vite.config.ts)
set(FRONTEND_STAMP ${CMAKE_BINARY_DIR}/frontend.stamp)
set(NPM_STAMP ${CMAKE_BINARY_DIR}/npm-ci.stamp)
# npm ci only when the lock file changed: it replaces node_modules wholesale.
add_custom_command(
  OUTPUT ${NPM_STAMP}
  COMMAND ${CMAKE_COMMAND} -DNPM=${NPM} -DNOTES=${CMAKE_SOURCE_DIR}/notes -P ${CMAKE_SOURCE_DIR}/cmake/NpmCi.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${NPM_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/notes
  DEPENDS ${CMAKE_SOURCE_DIR}/notes/package-lock.json ${CMAKE_SOURCE_DIR}/cmake/NpmCi.cmake
  COMMENT "Installing the front end's packages"
  VERBATIM)
add_custom_command(
  OUTPUT ${FRONTEND_STAMP}
  COMMAND ${NPM} run build
  COMMAND ${CMAKE_COMMAND} -E touch ${FRONTEND_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/notes
  DEPENDS ${NPM_STAMP} ${FRONTEND_INPUTS}
  COMMENT "Building the front end into desktop-dist/"
  VERBATIM)
add_custom_target(frontend DEPENDS ${FRONTEND_STAMP})
