#pragma once

#include "core/MySharedData.h"
#include "screens/LibraryView.h"
#include "screens/SearchBox.h"
#include "screens/ValueTreeTable.h"
#include "ui/ColorShiftingComponent.h"

class API_Adaptor;
class InternalPlugin;
struct ApiResult;
struct SearchQuery;

/** The search screen: a search box, a "Library" toggle and either the item table of the rows
    found or, with the toggle on, the library tree filtered by the typed text. Online searches go
    through the library manager's web client, whose current query every search screen shares;
    pages that the table asks for later are appended. A reply counts only for the search that
    asked for it: one that arrives after another search has started is dropped. A double-click on
    a row loads that preset into the processor; after a purchase (the store credit changes) the
    bought row is marked owned and copied back into the results by "id".

    Message thread only: construction, the web client's and the processor's change messages, the
    tree listeners and the busy timer. The query is edited without a lock, as only the message
    thread touches it; the client's stored replies are read under its own result lock. A
    processor that has gone is reached no more.
*/
class SearchLayout : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     public juce::Label::Listener,
                     public juce::Button::Listener,
                     public juce::ValueTree::Listener,
                     private juce::Timer
{
public:
    explicit SearchLayout (InternalPlugin& processorToServe);
    ~SearchLayout() override;

    /** Empties the results and runs the current query: through the library tree's filter, the
        processor's preset list, or the web service. */
    void search();

    /** Removes all rows and properties of the results. */
    void clearResults();

    /** Appends a copy of every child of rows to the results, marked as presets. */
    void addPresetRows (const juce::ValueTree& rows);

    /** Refreshes the library tree while it is shown and lays the screen out again. */
    void updateButtons();

    /** The local presets whose values hold the text, newest match first. */
    static juce::ValueTree findLocalPresets (const juce::ValueTree& presets, const juce::String& text);

    /** The rows of a search reply: the objects of its "presets" list, each copied with only the
        values a reply may leave behind (ApiResult::keptCopyOf). Nothing when the reply has no
        such list: no "presets", or text, a number or an object in its place. */
    static std::optional<juce::ValueTree> rowsOf (const juce::ValueTree& reply);

    /** Writes a reply's "pagination" into the query: its "page" and "pages" (1 when missing), or
        0 and 0 when the reply has none, or numbers that are no page from 1 and count from 0. */
    static void applyPagination (const juce::ValueTree& reply, SearchQuery& query);

    /** The busy text for a millisecond within the second: one to four dots. */
    static juce::String busyText (int millisecondOfSecond);

    /** The busy text at the clock's current time. */
    static juce::String busyTextNow();

    SearchBox& getSearchBox() noexcept { return searchBox; }
    juce::DrawableButton& getLibraryToggle() noexcept { return libraryToggle; }
    ValueTreeTable& getItemTable() noexcept { return itemTable; }
    LibraryView& getLibraryView() noexcept { return libraryView; }
    juce::ValueTree getResults() const { return results; }
    API_Adaptor& getSearchClient() noexcept { return client; }

    //==============================================================================
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void labelTextChanged (juce::Label*) override;
    void buttonClicked (juce::Button*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    static constexpr const char* placeholder = "search";
    static constexpr const char* libraryToggleName = "Library";
    static constexpr const char* libraryToggleTooltip = "Search online or local presets";
    static constexpr const char* busyPrefix = " Searching ";

    /** What the user is told when a search gets no list of rows, or a refusal without a text. */
    static constexpr const char* searchFailedNotice = "The search failed: the service gave no results";

private:
    void timerCallback() override;
    void handleSearchReplies();
    bool belongsToCurrentSearch (const ApiResult&) const;
    void handleBalanceChange();
    void setUpLibraryToggle();
    bool isLibraryOn() const { return libraryToggle.getToggleState(); }

    juce::SharedResourcePointer<MySharedData> sharedData;
    SearchBox searchBox { placeholder, placeholder };
    juce::ValueTree creditTree, focusedTree;
    juce::ValueTree results { "results" };
    ValueTreeTable itemTable { results };
    juce::DrawableButton libraryToggle { libraryToggleName, juce::DrawableButton::ImageFitted };
    LibraryView libraryView;
    InternalPlugin& processor;
    const ProcessorLifetime processorLifetime;
    API_Adaptor& client;

    // The pages of the current search already shown; a page asked for twice is added once.
    juce::SortedSet<int> pagesShown;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SearchLayout)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};
