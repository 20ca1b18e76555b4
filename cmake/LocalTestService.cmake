# The local test service (cpp-httplib on 127.0.0.1, plain or https) that the web tests and the
# web benchmarks talk to, with the message pump its waits use; built once for both.

pkg_check_modules (PADMIRA_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules (PADMIRA_OPENSSL REQUIRED IMPORTED_TARGET openssl)

add_library (padmira_local_service STATIC
    "${PROJECT_SOURCE_DIR}/tests/support/LocalTestService.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/MessagePump.cpp")

target_include_directories (padmira_local_service PUBLIC "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries (padmira_local_service
    PUBLIC padmira
    PRIVATE padmira_warnings PkgConfig::PADMIRA_HTTPLIB PkgConfig::PADMIRA_OPENSSL)

padmira_compile_fast (padmira_local_service)
