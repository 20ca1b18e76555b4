/*
 * Runs the search screen: the text typed in the search box becomes client.currentQuery, and search
 * sends it to the library view's filter while that view shows, to the processor's local presets
 * while the library toggle is on, or to the web client otherwise. Web replies come back as change
 * messages; handleSearchReplies keeps the newest reply of the current query, applies its paging
 * and appends its rows to results once per page. The table's focused row loads its preset into the
 * processor, and a balance change marks that row owned. Each call into the processor waits on
 * processorLifetime.use().
 */
#include "screens/SearchLayout.h"

#include "core/InternalPlugin.h"
#include "library/LibraryManager.h"
#include "platform/MessageThread.h"
#include "platform/SystemClock.h"
#include "platform/WholeNumber.h"
#include "screens/ItemRows.h"
#include "ui/DisplayWindow.h"
#include "ui/StyleSheet.h"
#include "web/API_Adaptor.h"
#include "web/JsonToJuceReader.h"
#include "web/SearchQuery.h"
#include "web/ServiceAddresses.h"

namespace
{
    // searchField, productField and pageField name fields of the sent request, which getSentField
    // reads back from a reply.
    const juce::Identifier searchTypeKey { "searchtype" };
    const juce::Identifier presetsType { "presets" };
    constexpr const char* presetsSearchType = "presets";
    constexpr const char* searchField = "search";
    constexpr const char* productField = "product_name";
    constexpr const char* pageField = "page";

    constexpr int busyTimerMs = 100;
    constexpr int busyBoxWidth = 120, busyBoxHeight = 40;
    constexpr float busyCornerSize = 3.0f;
    constexpr juce::uint8 busyBoxAlpha = 230;
    constexpr float busyFontHeight = 14.0f;
    // Each 300 ms of the current second adds one dot to the busy text.
    constexpr int millisecondsPerDot = 300;
    constexpr int toggleWidth = 25, searchRowHeight = 20, gap = 4;

    /** A row's "id", 0 when it is none, as every row's whole number reads. */
    int rowId (const juce::ValueTree& row)
    {
        return WholeNumber::read (row[ItemRows::idKey], WholeNumber::clamp).value_or (0);
    }

    std::unique_ptr<juce::Drawable> iconCopy (int slot)
    {
        if (auto* style = StyleSheet::getDefault())
            if (auto* icon = style->getIcon (slot))
                return icon->createCopy();

        return nullptr;
    }
} // namespace

// client is the shared library manager's web client, so its query is shared too; the product name
// set here goes with every search and is compared again on each reply.
SearchLayout::SearchLayout (InternalPlugin& processorToServe)
    : libraryView (&processorToServe),
      processor (processorToServe),
      processorLifetime (processorToServe.getLifetime()),
      client (sharedData->getLibraryManager().api)
{
    setName ("search layout");
    client.currentQuery.productName = processor.getName();

    addAndMakeVisible (libraryView);
    addAndMakeVisible (searchBox);
    searchBox.setEditable (true, false, false);
    searchBox.addListener (this);

    addAndMakeVisible (itemTable);
    itemTable.setColumns ({ "name", "user_name" });

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (true);

    setUpLibraryToggle();

    client.addChangeListener (this);
    itemTable.addChangeListener (this);
    focusedTree = itemTable.focusedItem;
    // Handles on the table's focused item and on the shared marketplace user data; their owned and
    // balance changes arrive at valueTreePropertyChanged.
    focusedTree.addListener (this);
    creditTree = sharedData->marketplaceUserData;
    creditTree.addListener (this);

    // The first search runs before the processor's change messages are listened to.
    search();
    processor.addChangeListener (this);
    updateButtons();
}

SearchLayout::~SearchLayout()
{
    // The timer stops first so no callback repaints during teardown; the processor's listener is
    // removed only while use() grants access.
    stopTimer();
    creditTree.removeListener (this);

    if (const auto use = processorLifetime.use())
        processor.removeChangeListener (this);

    client.removeChangeListener (this);
    itemTable.removeChangeListener (this);
    focusedTree.removeListener (this);
}

void SearchLayout::setUpLibraryToggle()
{
    const auto off = iconCopy (StyleSheet::cloudIcon);
    const auto on = iconCopy (StyleSheet::localIcon);
    // The cloud picture stands for the off state, a web search, and the local picture for the on
    // state, the local library; a click flips the state, which starts off without notification.
    libraryToggle.setImages (off.get(), nullptr, nullptr, nullptr, on.get());
    libraryToggle.setTooltip (libraryToggleTooltip);
    libraryToggle.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    libraryToggle.setClickingTogglesState (true);
    libraryToggle.setToggleState (false, juce::dontSendNotification);
    libraryToggle.setColour (StyleSheet::controlColourId, juce::Colours::transparentBlack);
    libraryToggle.addListener (this);
    addAndMakeVisible (libraryToggle);
}

//==============================================================================
void SearchLayout::search()
{
    // Old rows and shown pages are dropped first, whichever source answers.
    clearResults();
    auto& query = client.currentQuery;

    if (libraryView.isVisible())
    {
        // While the library view shows, it alone filters and nothing is sent.
        libraryView.filter (query.searchText);
        return;
    }

    if (isLibraryOn())
    {
        if (const auto use = processorLifetime.use())
            addPresetRows (findLocalPresets (processor.getPresetsTree(), query.searchText));

        return;
    }

    // Web replies come back later through changeListenerCallback.
    client.search (query);
    updateButtons();
}

void SearchLayout::clearResults()
{
    results.removeAllChildren (nullptr);
    // pagesShown is emptied so the new search's first page is not taken for one already shown.
    results.removeAllProperties (nullptr);
    pagesShown.clear();
}

void SearchLayout::addPresetRows (const juce::ValueTree& rows)
{
    // Each row is a copy, so editing results never touches the source rows.
    results.setProperty (searchTypeKey, presetsSearchType, nullptr);

    for (const auto& row : rows)
        results.appendChild (row.createCopy(), nullptr);

    itemTable.repaint();
}

void SearchLayout::updateButtons()
{
    if (isLibraryOn())
        libraryView.refresh();

    resized();
}

juce::ValueTree SearchLayout::findLocalPresets (const juce::ValueTree& presets, const juce::String& text)
{
    const auto entries = presets.createCopy();
    juce::ValueTree found (presetsType);

    for (const auto& entry : entries)
    {
        for (int i = 0; i < entry.getNumProperties(); ++i)
        {
            if (entry.getProperty (entry.getPropertyName (i)).toString().containsIgnoreCase (text))
            {
                // A match is a copy inserted at the front, so found rows run in reverse of the
                // presets' order; an entry without properties never matches.
                found.addChild (entry.createCopy(), 0, nullptr);
                break;
            }
        }
    }

    return found;
}

void SearchLayout::applyPagination (const juce::ValueTree& reply, SearchQuery& query)
{
    const auto pagination = reply.getChildWithName (SearchQuery::paginationType);

    if (! pagination.isValid())
    {
        query.pageIndex = 0;
        query.pageCount = 0;
        return;
    }

    const auto read = [&pagination] (const juce::Identifier& key, int lowest) {
        return pagination.hasProperty (key) ? WholeNumber::read (pagination[key], WholeNumber::refuse, lowest) : std::optional<int> (1);
    };

    // A missing key counts as 1, a present one must read as a whole number of at least the given
    // lowest: {page 2, pages 5} gives 2 of 5, {page 0, pages 5} gives 0 of 0.
    const auto page = read (SearchQuery::pageKey, 1);
    const auto pages = read (SearchQuery::pagesKey, 0);

    // Numbers that are no page (below the first, fractions, beyond an int) end the paging as a
    // reply without pages does: followed, they would ask for the same page at every scroll.
    query.pageIndex = page.has_value() && pages.has_value() ? *page : 0;
    query.pageCount = page.has_value() && pages.has_value() ? *pages : 0;
}

juce::String SearchLayout::busyText (int millisecondOfSecond)
{
    // E.g. 0 to 299 ms give one dot, 300 two, 600 three, 900 to 999 four.
    const auto dots = 1 + juce::jlimit (0, 999, millisecondOfSecond) / millisecondsPerDot;
    return busyPrefix + juce::String::repeatedString (".", dots);
}

juce::String SearchLayout::busyTextNow()
{
    return busyText (SystemClock::current().currentTime().getMilliseconds());
}

//==============================================================================
void SearchLayout::paintOverChildren (juce::Graphics& g)
{
    // The busy box shows only while the client's thread runs.
    if (! client.isThreadRunning())
        return;

    const juce::Rectangle<int> box (getWidth() / 2 - busyBoxWidth / 2, getHeight() / 2 - busyBoxHeight / 2, busyBoxWidth, busyBoxHeight);
    g.setColour (StyleSheet::defaultColour (StyleSheet::backgroundColourId).withAlpha (busyBoxAlpha));
    g.fillRoundedRectangle (box.toFloat(), busyCornerSize);

    g.setFont (busyFontHeight);
    g.setColour (StyleSheet::defaultColour (StyleSheet::textColourId));
    g.drawFittedText (busyTextNow(), box, juce::Justification::centred, 1, 1.0f);

    // The timer repaints for the moving dots; its repaint after the thread ends draws no box, and
    // the timer stops.
    if (! isTimerRunning())
        startTimer (busyTimerMs);
}

void SearchLayout::timerCallback()
{
    repaint();

    if (! client.isThreadRunning())
        stopTimer();
}

void SearchLayout::resized()
{
    const auto w = getWidth(), h = getHeight();
    auto x = 0;

    if (libraryToggle.isVisible())
    {
        // The search box starts right of the toggle when the toggle shows.
        libraryToggle.setBounds (0, 0, toggleWidth, searchRowHeight);
        x = libraryToggle.getRight() + gap;
    }

    searchBox.setBounds (x, 0, w / 2, searchRowHeight);
    const auto y = searchBox.getBottom() + gap;
    itemTable.setBounds (0, y, w, h - y);
    // The library view covers the table in the same area and shows only while the toggle is on;
    // the table stays visible beneath it.
    libraryView.setBounds (0, y, w, h - y);
    libraryView.toFront (false);
    libraryView.setVisible (isLibraryOn());
    itemTable.setVisible (true);
}

//==============================================================================
void SearchLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &client)
    {
        // While the library is on, replies are not taken here.
        if (isLibraryOn())
            return;

        handleSearchReplies();
    }
    else if (source == &itemTable)
    {
        // A table change loads the focused row's preset by its "name", only when it has one and
        // use() grants the processor.
        const auto name = ItemRows::focusedRow (focusedTree)[ItemRows::nameKey].toString();

        const auto use = processorLifetime.use();

        if (name.isNotEmpty() && use)
            processor.loadPresetByName (name, true);
    }

    // With no search text, any change message, the processor's included, refreshes the buttons.
    if (client.currentQuery.searchText.isEmpty())
        updateButtons();
}

void SearchLayout::handleSearchReplies()
{
    // Replies are matched by the search address without its parameters.
    const juce::StringArray addresses { ServiceAddresses::serviceUrl (API_Adaptor::presetSearchPath).toString (false) };

    // Replies of earlier searches are taken and dropped until the current search's newest one.
    while (const auto reply = client.takeNewestReplyFor (addresses))
    {
        // A reply of another search is dropped and the loop takes the next.
        if (! belongsToCurrentSearch (*reply))
            continue;

        updateButtons();
        auto& query = client.currentQuery;
        applyPagination (reply->tree, query);

        // The page the request asked for, 0 when it sent none; a page already in pagesShown adds
        // no rows again.
        const auto page = reply->getSentField (pageField).getIntValue();

        // The reply's rows are shown whatever else it holds, and a refusal is told beside them;
        // no reply, a page, garbage or no list of rows tells the user why the table stays empty.
        const auto refusal = ApiResult::refusalNotice (reply->tree, searchFailedNotice);
        const auto rows = rowsOf (reply->tree);

        if (refusal.has_value())
            showMessage (*refusal);
        else if (! rows.has_value())
            showMessage (searchFailedNotice);

        // A refusal with no rows stays a refusal: its page is not taken as shown.
        const auto rowsToShow = rows.has_value() && (! refusal.has_value() || rows->getNumChildren() > 0);

        // E.g. a refusal holding three rows shows them and marks their page; a refusal holding
        // none leaves the page free for a later reply.
        if (rowsToShow && ! pagesShown.contains (page))
        {
            pagesShown.add (page);
            addPresetRows (*rows);
        }

        // One reply of the current search is handled per change message.
        return;
    }
}

std::optional<juce::ValueTree> SearchLayout::rowsOf (const juce::ValueTree& reply)
{
    // A reply without a "presets" child holds no list of rows.
    const auto list = reply.getChildWithName (presetsType);

    if (! list.isValid())
        return std::nullopt;

    // A list's elements are named by their place; an object's members by their names.
    for (int i = 0; i < list.getNumProperties(); ++i)
        if (! list.getPropertyName (i).toString().containsOnly ("0123456789"))
            return std::nullopt;

    juce::ValueTree rows (presetsType);

    // Objects become rows through ApiResult::keptCopyOf, nested lists are passed over, any other
    // element refuses the whole reply; an empty list gives an empty but valid rows tree.
    for (const auto& element : list)
    {
        if (element.getType() == JsonToJuceReader::objectType)
            rows.appendChild (ApiResult::keptCopyOf (element), nullptr);
        else if (element.getType() != JsonToJuceReader::arrayType)
            return std::nullopt;
    }

    return rows;
}

bool SearchLayout::belongsToCurrentSearch (const ApiResult& reply) const
{
    const auto& query = client.currentQuery;
    // Both the search text and the product name must equal the sent fields exactly, case included.
    return reply.getSentField (searchField) == query.searchText && reply.getSentField (productField) == query.productName;
}

//==============================================================================
void SearchLayout::labelTextChanged (juce::Label* label)
{
    if (label != &searchBox)
        return;

    auto& query = client.currentQuery;
    const auto text = searchBox.getText();

    // The placeholder, in any case, means a cleared search: it empties a non-empty query and
    // searches again, and does nothing when the query is already empty; any other text, a lone
    // blank included, becomes the query from page 1.
    if (! text.equalsIgnoreCase (placeholder))
    {
        query.searchText = text;
        query.pageIndex = 1;
    }
    else if (query.searchText.isEmpty())
    {
        return;
    }
    else
    {
        query.searchText = {};
    }

    search();
}

void SearchLayout::buttonClicked (juce::Button* button)
{
    if (button != &libraryToggle)
        return;

    // The click has already flipped the toggle, so updateButtons shows or hides the library view
    // before search picks its source from it.
    updateButtons();
    search();
}

void SearchLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == MySharedData::balanceKey)
        handleBalanceChange();

    // Marking the focused row owned in handleBalanceChange comes back here through focusedTree, so
    // a balance change can run this check too.
    if (property != ItemRows::ownedKey || focusedTree.getNumChildren() == 0)
        return;

    const auto focused = ItemRows::focusedRow (focusedTree);
    const auto use = processorLifetime.use();

    // Assets are checked only for the preset the processor has loaded, matched by "id".
    if (use && rowId (focused) == rowId (processor.getMetaTree()))
        processor.checkPresetAssets (focused, InternalPlugin::MetadataSource::webService);
}

void SearchLayout::handleBalanceChange()
{
    if (focusedTree.getNumChildren() > 0)
        focusedTree.getChild (0).setProperty (ItemRows::ownedKey, true, nullptr);

    const auto focused = ItemRows::focusedRow (focusedTree);
    const auto selected = itemTable.getTable().getSelectedRow();
    // An index out of range, -1 for no selection included, gives an invalid tree, and the copy is
    // skipped.
    auto shown = results.getChild (selected);

    if (shown.isValid() && focused.hasProperty (ItemRows::idKey)
        && rowId (shown) == rowId (focused))
        shown.copyPropertiesFrom (focused, nullptr);

    itemTable.getTable().updateContent();
    itemTable.repaint();

    // After the table has taken in the change; a component goes on the message thread only,
    // where the reference is checked.
    MessageThread::post ([weak = juce::WeakReference<SearchLayout> (this)] {
        if (weak != nullptr)
            weak->updateButtons();
    });
}
