#pragma once

#include "core/PresetTesting.h"
#include "screens/ItemRows.h"
#include "screens/SearchLayout.h"
#include "support/MessagePump.h"
#include "support/Snapshots.h"
#include "ui/StyleSheet.h"
#include "ui/support/PixelTesting.h"

#include <gtest/gtest.h>

namespace juce
{
    /** Failures show the names, not the array's bytes. */
    inline void PrintTo (const StringArray& texts, std::ostream* os) { *os << "[" << texts.joinIntoString (" | ") << "]"; }
} // namespace juce

/** A scripted JSON reply of the local test service. */
inline LocalTestService::Script searchReply (const std::string& json, int delayMs = 0)
{
    LocalTestService::Script s;
    s.body = json;
    s.contentType = "application/json";
    s.delayMs = delayMs;
    return s;
}

/** A preset search reply with rows named prefix 0 .. prefix count-1 (ids from firstId) and a
    "pagination" of page of pages. */
inline std::string presetPage (const std::string& prefix, int count, int firstId, int page, int pages)
{
    std::string rows;

    for (int i = 0; i < count; ++i)
        rows += (i > 0 ? ", " : "") + std::string ("{\"id\": ") + std::to_string (firstId + i) + ", \"name\": \"" + prefix + " "
                + std::to_string (i) + "\", \"user_name\": \"maker\"}";

    return "{\"presets\": [" + rows + "], \"pagination\": {\"page\": " + std::to_string (page) + ", \"pages\": " + std::to_string (pages) + "}}";
}

/** A search screen on the desktop over the real pad processor, its shared library (whose web client the screen
    searches with) and the local test service. */
class SearchScreenTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! library().isLoading(); }));
        query() = SearchQuery();
    }

    void TearDown() override
    {
        layout = nullptr;
        PresetTest::TearDown();
    }

    LibraryManager& library() { return processor->getSharedData().getLibraryManager(); }
    API_Adaptor& client() { return library().api; }
    SearchQuery& query() { return client().currentQuery; }

    static constexpr const char* searchPath = "/presets/get_presets/";

    size_t searchRequestCount() const { return service.requestsTo (searchPath).size(); }

    SearchLayout& makeScreen (int width = 420, int height = 300)
    {
        runPostedMessages();
        layout = std::make_unique<SearchLayout> (*processor);
        layout->setSize (width, height);

        layout->addToDesktop (0);
        layout->setVisible (true);

        runPostedMessages();
        return *layout;
    }

    /** Types a text into the search box through its own editor, as the user does. */
    void type (const juce::String& text)
    {
        auto& box = layout->getSearchBox();
        box.showEditor();
        ASSERT_NE (box.getCurrentTextEditor(), nullptr);
        box.getCurrentTextEditor()->setText (text, false);
        box.hideEditor (false);
    }

    /** Waits until count search requests were answered and the screen has taken every reply. */
    bool searchesHandled (size_t count)
    {
        return pumpMessagesUntil ([&] { return searchRequestCount() >= count && ! client().isThreadRunning() && ! hasWaitingSearchReply(); });
    }

    bool hasWaitingSearchReply()
    {
        const ApiResultList snapshot (client().results);

        for (int i = 0; i < snapshot.size(); ++i)
            if (snapshot.getResult (i).getAddress().endsWith (searchPath))
                return true;

        return false;
    }

    juce::StringArray shownNames() const
    {
        juce::StringArray names;

        for (const auto& row : layout->getResults())
            names.add (row[ItemRows::nameKey].toString());

        return names;
    }

    /** A mouse event on a component, as a click of the given count makes it. */
    static juce::MouseEvent mouseOn (juce::Component& target, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, {}, now, clicks, false);
    }

    std::unique_ptr<SearchLayout> layout;
};
