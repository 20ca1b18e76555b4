# The product's own code, built once into one library that every deliverable and test links.

add_library (padmira STATIC)

target_include_directories (padmira PUBLIC "${PROJECT_SOURCE_DIR}")

# Web requests go through libcurl's easy interface (the OpenSSL flavour).
pkg_check_modules (PADMIRA_CURL REQUIRED IMPORTED_TARGET libcurl)

# Audio files from outside are read through libsndfile, GIF pictures through giflib, and XML
# through expat (platform/CheckedXml), never through JUCE's parser.
pkg_check_modules (PADMIRA_DECODERS REQUIRED IMPORTED_TARGET sndfile libgif expat)

target_link_libraries (padmira
    PUBLIC padmira_juce
    PRIVATE padmira_assets padmira_warnings PkgConfig::PADMIRA_CURL PkgConfig::PADMIRA_DECODERS)

padmira_compile_fast (padmira)

# A list of several staff addresses must reach the code as one semicolon-separated string.
string (REPLACE ";" "\\;" PADMIRA_STAFF_EMAILS_TEXT "${PADMIRA_STAFF_EMAILS}")

target_compile_definitions (padmira
    PUBLIC
        PADMIRA_VERSION_STRING="${PROJECT_VERSION}"
        PADMIRA_OPENGL=$<BOOL:${PADMIRA_OPENGL}>
        PADMIRA_SERVICE_ADDRESS="${PADMIRA_SERVICE_ADDRESS}"
        PADMIRA_MARKETPLACE_ADDRESS="${PADMIRA_MARKETPLACE_ADDRESS}"
        PADMIRA_SITE_ADDRESS="${PADMIRA_SITE_ADDRESS}"
        "PADMIRA_STAFF_EMAILS=\"${PADMIRA_STAFF_EMAILS_TEXT}\"")

foreach (folder platform core ui library web screens)
    include ("${PROJECT_SOURCE_DIR}/${folder}/Sources.cmake" OPTIONAL)
endforeach()
