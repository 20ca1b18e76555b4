#pragma once

#include "support/NotUtf8Names.h"

#include <gtest/gtest.h>

/** A test that works in a folder of its own in the temporary home, where it makes names that
    are not UTF-8: the folder is there and empty when each test starts, and is deleted by its
    names' bytes, which juce::File cannot reach, when it ends. */
class FolderByBytesTest : public testing::Test
{
protected:
    explicit FolderByBytesTest (const juce::String& name)
        : root (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name))
    {
    }

    void SetUp() override
    {
        deleteFolderByBytes (root);
        ASSERT_TRUE (root.createDirectory());
    }

    void TearDown() override { deleteFolderByBytes (root); }

    const juce::File root;
};
