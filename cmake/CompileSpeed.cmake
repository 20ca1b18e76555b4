# Most of what each of our sources costs to compile is JUCE's module headers, parsed again for
# every file. Two remedies, each a build setting:
# - PADMIRA_UNITY_BUILD (on) compiles a target's sources in batches of PADMIRA_UNITY_BATCH_SIZE
#   files (0: the whole target in one), so the headers are parsed once per batch;
# - PADMIRA_PRECOMPILED_JUCE (off) precompiles the headers once per build in the product library,
#   and every other target of our own code reuses that header. GCC takes it only where the flags
#   and macros match those it was made with and says so otherwise (-Winvalid-pch); CMake rebuilds
#   it when a JUCE header or a flag changes. It is off because GCC maps the 400 MB header into
#   every compile and writes into most of it: on a virtual machine those copy-on-write faults cost
#   more than the parsing they save, most of all for small sources.
# Building with both off shows a source that lacks an include of its own.

option (PADMIRA_UNITY_BUILD "Compile our own sources in batches" ON)
set (PADMIRA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build (0: one batch per target)")
option (PADMIRA_PRECOMPILED_JUCE "Precompile JUCE's module headers for our own sources" OFF)

# For each target of our own code; the product library, which makes the precompiled header,
# comes first.
function (padmira_compile_fast target)
    set_target_properties (${target} PROPERTIES
        UNITY_BUILD ${PADMIRA_UNITY_BUILD}
        UNITY_BUILD_BATCH_SIZE ${PADMIRA_UNITY_BATCH_SIZE})

    # GCC warns of a class whose base or member lies in another file's anonymous namespace, which
    # in a header means one definition per including file. A batch includes each source once, so
    # a test fixture of an anonymous namespace is still defined once.
    if (PADMIRA_UNITY_BUILD)
        target_compile_options (${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()

    if (NOT PADMIRA_PRECOMPILED_JUCE)
        return()
    endif()

    if (target STREQUAL "padmira")
        target_precompile_headers (padmira PRIVATE
            <juce_audio_utils/juce_audio_utils.h>
            <juce_opengl/juce_opengl.h>)
        return()
    endif()

    target_precompile_headers (${target} REUSE_FROM padmira)

    # The header is made for the position-independent code of the library, which the plug-in
    # module links; GCC refuses it under an executable's -fPIE, so ours compile as -fPIC too.
    get_target_property (type ${target} TYPE)
    if (type STREQUAL "EXECUTABLE")
        target_compile_options (${target} PRIVATE -fPIC)
    endif()
endfunction()

# Test code is compiled for a quick build, not for speed: the tests spend their time in the
# product, which keeps the build type's optimisation, and in waiting for it. Unoptimised code with
# line tables only compiles in well under half the time and links smaller programs.
function (padmira_compile_as_test_code target)
    target_compile_options (${target} PRIVATE
        $<$<NOT:$<CONFIG:Debug>>:-O0>
        $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# Hands the path of a built plug-in format to the sources of a target that use it, and only to
# them: a path inside this checkout in every command line of a target would keep a clone in
# another folder from reusing the compiler cache for all of its sources.
function (padmira_define_artefact_path target define artefact_target)
    add_dependencies (${target} ${artefact_target})
    set_property (SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS
        "${define}=\"$<GENEX_EVAL:$<TARGET_PROPERTY:${artefact_target},JUCE_PLUGIN_ARTEFACT_FILE>>\"")
endfunction()
