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

# The compiler cache keys on paths relative to the checkout (base directory, and the debug
# information names the checkout "."), so that a clone in another folder, such as CI's, reuses
# what an earlier build of the same sources filled. The precompiled header needs the sloppiness
# that the cache documents for it.
find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (PADMIRA_CCACHE_LAUNCHER "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${CCACHE_PROGRAM}")
    set (CMAKE_C_COMPILER_LAUNCHER ${PADMIRA_CCACHE_LAUNCHER})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${PADMIRA_CCACHE_LAUNCHER})
    add_compile_options ("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
endif()

# GNU gold links the large test programs, each with all of JUCE, a good part faster than the
# default linker.
add_link_options (-fuse-ld=gold)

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
