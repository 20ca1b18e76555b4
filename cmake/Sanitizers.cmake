# Sanitizer builds: PADMIRA_SANITIZER=address (AddressSanitizer with UndefinedBehaviorSanitizer)
# or thread (ThreadSanitizer). Everything is instrumented, JUCE included, so that a race or an
# overflow inside the framework is seen with the call that caused it.

set (PADMIRA_SANITIZER "" CACHE STRING "Sanitizer build: empty, address or thread")
set_property (CACHE PADMIRA_SANITIZER PROPERTY STRINGS "" address thread)

# GCC leaves the check of a float converted to an integer out of "undefined": a huge or NaN
# number from outside, cast to int, is named only with float-cast-overflow.
if (PADMIRA_SANITIZER STREQUAL "address")
    set (PADMIRA_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow
                                 -fno-sanitize-recover=undefined,float-cast-overflow)
elseif (PADMIRA_SANITIZER STREQUAL "thread")
    set (PADMIRA_SANITIZER_FLAGS -fsanitize=thread)
elseif (NOT PADMIRA_SANITIZER STREQUAL "")
    message (FATAL_ERROR "PADMIRA_SANITIZER must be empty, address or thread")
endif()

# Unoptimised, with line tables only: that is all a sanitizer's report needs, and full debug
# information would make each of the two builds a good part slower to compile and link.
if (PADMIRA_SANITIZER_FLAGS)
    add_compile_options (${PADMIRA_SANITIZER_FLAGS} -fno-omit-frame-pointer -O0 -g1)
    add_link_options (${PADMIRA_SANITIZER_FLAGS})
endif()
