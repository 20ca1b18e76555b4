# JUCE's modules, compiled once into one static library that the product library, the
# plug-in formats, the tests and the benchmarks all link. Optimisation and debug information
# come from the build type and the sanitizer setting alone (JUCE's recommended flags would add
# theirs after ours).

find_package (JUCE 7.0.5 CONFIG REQUIRED)
find_package (PkgConfig REQUIRED)
pkg_check_modules (PADMIRA_AUDIO_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

# JUCE 7.0.5's String, made from UTF-8 bytes, sizes its copy by decoding them but copies the bytes
# as they are: bytes that are not UTF-8 (a file name on Linux, say) overrun the copy. The build
# compiles juce_core from a copy in the build folder whose String is patched to turn each
# ill-formed sequence into U+FFFD, sized by what it writes; Debian's sources are left as they are.
find_program (PADMIRA_PATCH_PROGRAM patch REQUIRED)

set (PADMIRA_JUCE_CORE_SOURCE "${JUCE_MODULES_DIR}/juce_core")
set (PADMIRA_JUCE_PATCH "${PROJECT_SOURCE_DIR}/cmake/juce-utf8-text.patch")
set (PADMIRA_PATCHED_JUCE_CORE "${PROJECT_BINARY_DIR}/patched-juce/juce_core")

set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PADMIRA_JUCE_PATCH}" "${PADMIRA_JUCE_CORE_SOURCE}/text/juce_String.cpp")

file (MAKE_DIRECTORY "${PADMIRA_PATCHED_JUCE_CORE}/text")
configure_file ("${PADMIRA_JUCE_CORE_SOURCE}/juce_core.cpp" "${PADMIRA_PATCHED_JUCE_CORE}/juce_core.cpp" COPYONLY)
# Patched beside the copy first: the copy changes (and juce_core compiles again) only when its
# text does.
file (REMOVE "${PROJECT_BINARY_DIR}/patched-juce/juce_String.cpp")
execute_process (
    COMMAND "${PADMIRA_PATCH_PROGRAM}" --quiet --forward --batch --binary
            -o "${PROJECT_BINARY_DIR}/patched-juce/juce_String.cpp"
            "${PADMIRA_JUCE_CORE_SOURCE}/text/juce_String.cpp" "${PADMIRA_JUCE_PATCH}"
    RESULT_VARIABLE padmira_patch_result
    OUTPUT_VARIABLE padmira_patch_output
    ERROR_VARIABLE padmira_patch_output)

if (NOT padmira_patch_result EQUAL 0)
    message (FATAL_ERROR "cmake/juce-utf8-text.patch does not apply to ${PADMIRA_JUCE_CORE_SOURCE}: ${padmira_patch_output}")
endif()

configure_file ("${PROJECT_BINARY_DIR}/patched-juce/juce_String.cpp" "${PADMIRA_PATCHED_JUCE_CORE}/text/juce_String.cpp" COPYONLY)

# The copy of juce_core.cpp takes the patched String from beside it and every other file of the
# module from Debian's folder.
get_target_property (padmira_juce_core_sources juce_core INTERFACE_SOURCES)
list (TRANSFORM padmira_juce_core_sources
    REPLACE "^${PADMIRA_JUCE_CORE_SOURCE}/juce_core.cpp$" "${PADMIRA_PATCHED_JUCE_CORE}/juce_core.cpp")
set_target_properties (juce_core PROPERTIES INTERFACE_SOURCES "${padmira_juce_core_sources}")
set_source_files_properties ("${PADMIRA_PATCHED_JUCE_CORE}/juce_core.cpp" PROPERTIES
    INCLUDE_DIRECTORIES "${PADMIRA_JUCE_CORE_SOURCE}")

add_library (padmira_juce STATIC)

# The image libraries are public: the product's picture decoder (web/PictureDecoder) calls libpng
# and libjpeg itself, as no outside picture goes to the framework's decoders.
target_link_libraries (padmira_juce
    PRIVATE
        juce::juce_analytics
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_cryptography
        juce::juce_gui_extra
    PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        PkgConfig::PADMIRA_AUDIO_CODECS)

# Only the editor's OpenGL context needs the module; builds without the context leave it out.
if (PADMIRA_OPENGL)
    target_link_libraries (padmira_juce PRIVATE juce::juce_opengl)
endif()

# JUCE_LOG_ASSERTIONS keeps jassert checked in every build and sends it through juce::Logger,
# where the test programs turn it into a failure.
target_compile_definitions (padmira_juce
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCER_ENABLE_GPL_MODE=1
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_LOG_ASSERTIONS=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# JUCE's own sources are not ours to keep warning-free.
target_compile_options (padmira_juce PRIVATE -w)

# Consumers see the module headers and the module definitions, but not the module sources.
target_include_directories (padmira_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:padmira_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions (padmira_juce
    INTERFACE $<TARGET_PROPERTY:padmira_juce,COMPILE_DEFINITIONS>)

# JUCE 7.0.5 copies empty memory blocks with memcpy (nullptr, nullptr, 0), for example in every
# juce::URL copy, and its GIF decoder reads two bytes before its buffer array (inside its own
# object) when it decodes the built-in mouse cursors; both are the framework's own and harmless,
# so only those checks are off for it.
if (PADMIRA_SANITIZER STREQUAL "address")
    target_compile_options (padmira_juce PRIVATE -fno-sanitize=nonnull-attribute,bounds)
endif()
