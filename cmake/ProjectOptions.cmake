# Toolchain, warnings and build settings shared by every target of the project.

set (CMAKE_CXX_STANDARD 17)
set (CMAKE_CXX_STANDARD_REQUIRED ON)
set (CMAKE_CXX_EXTENSIONS OFF)
set (CMAKE_POSITION_INDEPENDENT_CODE ON)
set (CMAKE_EXPORT_COMPILE_COMMANDS ON)

if (NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set (CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

option (PADMIRA_BUILD_TESTS "Build the test programs" ON)
option (PADMIRA_BUILD_BENCHMARKS "Build the benchmark programs" ON)
option (PADMIRA_OPENGL "The editor renders through an OpenGL context" ON)

find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set (CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# The web service's three base addresses; the settings file may override each one.
set (PADMIRA_SERVICE_ADDRESS "https://api.varnwell.example" CACHE STRING "Base address of the web service")
set (PADMIRA_MARKETPLACE_ADDRESS "https://market.varnwell.example" CACHE STRING "Base address of the marketplace")
set (PADMIRA_SITE_ADDRESS "https://www.varnwell.example" CACHE STRING "Base address of the web site")
set (PADMIRA_STAFF_EMAILS "" CACHE STRING "Semicolon-separated e-mail addresses of staff accounts")

# Warnings for the project's own code only; JUCE's sources are compiled without them.
add_library (padmira_warnings INTERFACE)
target_compile_options (padmira_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wdouble-promotion -Wformat=2
    -Wno-missing-field-initializers -Winvalid-pch)
