#pragma once

#include <string>

/** An XML document of elements whose names are the prefix and a number each: as many names new
    to the process as the count, for the bound on names from outside. */
inline std::string documentOfNames (const std::string& prefix, int count)
{
    std::string text ("<r>");

    for (int i = 0; i < count; ++i)
        text += "<" + prefix + std::to_string (i) + "/>";

    return text + "</r>";
}
