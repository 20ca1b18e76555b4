#pragma once

#include <clocale>
#include <string>

/** Character classes as a UTF-8 locale has them while it lives, which plug-in hosts may have set:
    the C library then takes wide spaces for blanks and wide letters for letters. */
struct Utf8Locale
{
    Utf8Locale() : previous (std::setlocale (LC_CTYPE, nullptr))
    {
        active = std::setlocale (LC_CTYPE, "C.UTF-8") != nullptr;
    }

    ~Utf8Locale() { std::setlocale (LC_CTYPE, previous.c_str()); }

    std::string previous;
    bool active = false;
};
