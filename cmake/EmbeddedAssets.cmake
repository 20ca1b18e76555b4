# Read-only data compiled into the program: the two typefaces of the look-and-feel, taken at
# build time from Debian's Lato package (SIL Open Font Licence, which allows embedding).

set (PADMIRA_FONT_FOLDER "/usr/share/fonts/truetype/lato" CACHE PATH "Folder of the Lato font files")

juce_add_binary_data (padmira_assets
    HEADER_NAME PadmiraAssets.h
    NAMESPACE PadmiraAssets
    SOURCES
        "${PADMIRA_FONT_FOLDER}/Lato-Semibold.ttf"
        "${PADMIRA_FONT_FOLDER}/Lato-SemiboldItalic.ttf")
