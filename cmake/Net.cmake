# The HTTP client's library, and the two build configurations: the release one for
# `vellumry` and the test one (with its TLS material) for `vellumry-test` and the tests.
find_package(CURL REQUIRED)
target_link_libraries(vellumry_net PUBLIC CURL::libcurl)

set(VELLUMRY_PUBLIC_ROOTS /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH
    "PEM bundle of public roots compiled into the release program")
set(VELLUMRY_TEST_ACCOUNT_PORT 24443 CACHE STRING "Port of the fake account service of the test program")
set(VELLUMRY_TEST_SYNC_PORT 24444 CACHE STRING "Port of the fake sync service of the test program")
set(VELLUMRY_TEST_FEED_PORT 24445 CACHE STRING "Port of the fake update feed of the test program")
set(VELLUMRY_TEST_TLS_DIR ${CMAKE_BINARY_DIR}/test-tls)
set(VELLUMRY_GENERATED_NET ${CMAKE_BINARY_DIR}/generated/net)

# Embeds the bytes of a file as a char array named `symbol`.
function(vellumry_embed_bytes input symbol output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
endfunction()

# The configurations are object libraries: their objects always enter the executable, which
# vellumry_net's call of build_config() needs whatever the order of the static libraries.
vellumry_embed_bytes(${VELLUMRY_PUBLIC_ROOTS} kPublicRoots ${VELLUMRY_GENERATED_NET}/public_roots.cpp)
add_library(vellumry_release_config OBJECT ${CMAKE_SOURCE_DIR}/src/net/config/release_build_config.cpp
                                           ${VELLUMRY_GENERATED_NET}/public_roots.cpp)
target_include_directories(vellumry_release_config PRIVATE ${CMAKE_SOURCE_DIR}/src)

if(VELLUMRY_BUILD_TESTS)
  set(pki ${VELLUMRY_TEST_TLS_DIR})
  add_custom_command(
    OUTPUT ${pki}/ca.pem ${pki}/ca.key ${pki}/server.pem ${pki}/server.key ${pki}/foreign-ca.pem
           ${pki}/foreign-ca.key ${pki}/foreign-server.pem ${pki}/foreign-server.key
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make-test-pki.sh ${pki}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-test-pki.sh
    COMMENT "Making the test TLS material"
    VERBATIM)
  vellumry_embed_bytes(${pki}/ca.pem kTestCaPem ${VELLUMRY_GENERATED_NET}/test_ca.cpp)
  vellumry_embed_bytes(${pki}/server.pem kTestServerPem ${VELLUMRY_GENERATED_NET}/test_server_cert.cpp)
  add_library(vellumry_test_config OBJECT ${CMAKE_SOURCE_DIR}/src/net/config/test_build_config.cpp
                                          ${VELLUMRY_GENERATED_NET}/test_ca.cpp
                                          ${VELLUMRY_GENERATED_NET}/test_server_cert.cpp)
  target_include_directories(vellumry_test_config PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(vellumry_test_config PRIVATE
                             VELLUMRY_TEST_ACCOUNT_PORT=${VELLUMRY_TEST_ACCOUNT_PORT}
                             VELLUMRY_TEST_FEED_PORT=${VELLUMRY_TEST_FEED_PORT})
  # The same configuration one release later: the "new version" of the end-to-end update.
  set(VELLUMRY_TEST_NEXT_VERSION 1.3.4)
  add_library(vellumry_test_next_config OBJECT ${CMAKE_SOURCE_DIR}/src/net/config/test_build_config.cpp
                                               ${VELLUMRY_GENERATED_NET}/test_ca.cpp
                                               ${VELLUMRY_GENERATED_NET}/test_server_cert.cpp)
  target_include_directories(vellumry_test_next_config PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(vellumry_test_next_config PRIVATE
                             VELLUMRY_TEST_ACCOUNT_PORT=${VELLUMRY_TEST_ACCOUNT_PORT}
                             VELLUMRY_TEST_FEED_PORT=${VELLUMRY_TEST_FEED_PORT}
                             VELLUMRY_TEST_VERSION="${VELLUMRY_TEST_NEXT_VERSION}")
  # Both configurations compile the same generated files: one target makes them first, or the
  # two libraries would each run the certificate script at once and mix their keys.
  add_custom_target(vellumry_test_tls DEPENDS ${pki}/ca.pem ${pki}/server.pem ${pki}/server.key
                                              ${VELLUMRY_GENERATED_NET}/test_ca.cpp
                                              ${VELLUMRY_GENERATED_NET}/test_server_cert.cpp)
  add_dependencies(vellumry_test_config vellumry_test_tls)
  add_dependencies(vellumry_test_next_config vellumry_test_tls)
  # What the fake servers and end-to-end tests need to know about the test program.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test-config.json CONTENT [[{
  "accountPort": @VELLUMRY_TEST_ACCOUNT_PORT@,
  "syncPort": @VELLUMRY_TEST_SYNC_PORT@,
  "feedPort": @VELLUMRY_TEST_FEED_PORT@,
  "nextVersion": "@VELLUMRY_TEST_NEXT_VERSION@",
  "tlsDir": "@VELLUMRY_TEST_TLS_DIR@"
}
]] @ONLY)
endif()
