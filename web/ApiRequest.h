#pragma once

#include <juce_core/juce_core.h>

/** One entry of a web client's request queue: what to fetch and what kind of reply it brings. */
struct ApiRequest
{
    enum Kind
    {
        text = 1, // the reply is text, normally JSON
        image = 2 // the reply is an image, kept in the image cache
    };

    juce::URL url;
    int kind = text;

    /** The account session it was asked in (ApiResult::session); 0 for none. */
    juce::uint32 session = 0;
};
