#pragma once

#include "core/MySharedData.h"
#include "library/LibraryManager.h"
#include "screens/CellComponent.h"
#include "screens/ValueTreeTable.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "ui/support/PixelTesting.h"
#include "web/API_Adaptor.h"
#include "web/ServiceAddresses.h"

// After the product's headers: it uses the JUCE modules they bring in.
#include "support/UserFolders.h"

#include <initializer_list>
#include <utility>

/** A row with the given properties, of the type search replies give their rows. */
inline juce::ValueTree rowWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree row ("object");

    for (const auto& [key, value] : properties)
        row.setProperty (key, value, nullptr);

    return row;
}

/** A mouse event on a component at a position, pressed where given. */
inline juce::MouseEvent mouseEventOn (juce::Component& target, juce::Point<float> at, juce::Point<float> pressedAt,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, pressedAt, now, clicks, at != pressedAt);
}

/** Counts the change messages of a broadcaster. */
struct ChangeCounter : public juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** An empty HOME, the local test service as the web service and marketplace, the shared data
    object with its library (whose web client the table pages with) and the program's look. */
class TableTest : public StyleSheetTest
{
protected:
    void SetUp() override
    {
        wipeUserFolders();
        service.activate();
        StyleSheetTest::SetUp();
        API_Adaptor::userData = shared->userData;
        query() = SearchQuery();
    }

    void TearDown() override
    {
        API_Adaptor::userData = juce::ValueTree ("userData");
        ServiceAddresses::setActive (ServiceAddresses());
    }

    API_Adaptor& client() { return shared->getLibraryManager().api; }
    SearchQuery& query() { return client().currentQuery; }

    /** A table over rows, with the search screen's columns, laid out at the given size. */
    std::unique_ptr<ValueTreeTable> makeTable (juce::ValueTree rows, int width = 300, int height = 200)
    {
        auto table = std::make_unique<ValueTreeTable> (rows);
        table->setColumns ({ "name", "user_name" });
        table->setBounds (0, 0, width, height);
        table->getTable().updateContent();
        return table;
    }

    static juce::ValueTree namedRows (int count)
    {
        juce::ValueTree rows ("results");

        for (int i = 0; i < count; ++i)
            rows.appendChild (rowWith ({ { "id", i }, { "name", "Preset " + juce::String (i) } }), nullptr);

        return rows;
    }

    static CellComponent* cellAt (ValueTreeTable& table, int rowNumber, int columnId)
    {
        return dynamic_cast<CellComponent*> (table.getTable().getCellComponent (columnId, rowNumber));
    }

    LocalTestService service;
    juce::SharedResourcePointer<MySharedData> shared;
};
