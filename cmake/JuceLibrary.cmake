# JUCE's modules, compiled once into one static library that the product library, the
# plug-in formats, the tests and the benchmarks all link. Optimisation and debug information
# come from the build type and the sanitizer setting alone (JUCE's recommended flags would add
# theirs after ours).

find_package (JUCE 7.0.5 CONFIG REQUIRED)
find_package (PkgConfig REQUIRED)
pkg_check_modules (PADMIRA_AUDIO_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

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
