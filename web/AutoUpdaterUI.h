#pragma once

#include "core/MySharedData.h"
#include "ui/ColorShiftingComponent.h"
#include "web/API_Adaptor.h"

/** The update panel: the maker's products as the web service lists them, each with the version
    installed here (from the shared user data, where every program of the maker keeps a child
    named after itself) and the version available, and a button per product that downloads its
    installer into the "Updates" folder, opens it, or cancels a running download.

    What a row shows and where its installer lies are worked out once, when the versions reply
    arrives, together with the row's link, button and downloader (never removed); a paint only
    reads them. The 66 ms timer repaints the progress and, while no rows have arrived, asks again
    after a pause that starts at a second and doubles up to a minute, so that a failing service
    is not asked fifteen times a second. While the last reply was missing or unreadable the
    panel's own text says that the check failed; a readable reply without rows is still being
    checked.

    Threads: everything runs on the message thread. The versions request runs on the adaptor's
    worker, each download on its downloader's thread; the paint reads a downloader's running
    state and its atomic progress without a lock (they are only displayed).
*/
class AutoUpdaterUI : public ColorShiftingComponent,
                      public juce::Button::Listener,
                      public juce::DeletedAtShutdown,
                      public juce::ChangeListener,
                      public juce::Timer
{
public:
    /** Keeps the given user data tree (the same tree) and asks for the current versions. */
    explicit AutoUpdaterUI (juce::ValueTree userDataToRead);
    ~AutoUpdaterUI() override;

    /** Opens a new panel over the given shared data's user data, in a titled window on a page
        overlay; the overlay owns the window, the window owns the panel, which is returned:
        deleting it closes all three. */
    static AutoUpdaterUI* openUpdatePanel (MySharedData& sharedData);

    /** The file in "Updates" that a download address names, or juce::File() when it names none. */
    static juce::File getInstallerFile (const juce::URL& downloadAddress);

    /** Whether a name may name an installer: ASCII letters, digits, space, ".", "-", "_", "(" and
        ")", beginning with a letter or a digit. */
    static bool isPlainInstallerName (const juce::String& name);

    bool isInstalled (const juce::String& productName) const;
    float getInstalledVersion (const juce::String& productName) const;

    /** A downloader's progress as the bar shows it: 0 to 1, and 0 while the length is unknown
        (the downloader then reports a negative progress). */
    static float shownProgress (double progress);

    /** The bar's text for a downloader's progress: the whole percent of shownProgress. */
    static juce::String progressText (double progress);

    /** A version text read as a decimal number from its start ("6.9.1" reads as 6.9). */
    static float readVersion (const juce::String& versionText);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    /** One row as the reply gave it, worked out when the reply arrived. */
    struct Row
    {
        /** The product's name, cut to longestProductName characters. */
        juce::String product;
        float available = 0.0f;

        /** The reply's download address, or an empty URL when the address rule refuses it. */
        juce::URL download;

        /** The file in "Updates" that the address names, or juce::File() when it names none. */
        juce::File installer;

        /** Whether the address was refused only for being plain http to another machine. */
        bool insecure = false;
    };

    /** A row of a versions reply as the panel takes it. */
    static Row rowOf (const juce::ValueTree& replyRow);

    /** What the panel says in its middle while it shows no rows: that it is checking, or that
        the check failed; empty once rows are shown. */
    juce::String getStatusText() const;

    /** Whether a versions request is on its way: asked, and its reply not yet taken. */
    bool isAskingForVersions() const;

    /** What the panel knows so far: the rows it shows, each with its controls. */
    int getNumRows() const;
    const Row& getRow (int row) const { return rows[(size_t) row]; }
    juce::TextButton* getActionButton (int row) const { return actionButtons[row]; }
    juce::HyperlinkButton* getProductLink (int row) const { return productLinks[row]; }
    Downloader* getDownloader (int row) const { return downloaders[row]; }

    static constexpr const char* windowTitle = "Varnwell Software Plugins";
    static constexpr const char* checkingText = " Checking Online ";
    static constexpr const char* checkFailedText = " Could not check online; trying again ";
    static constexpr const char* productsPath = "/products/";
    static constexpr const char* installerWildcards = "*.pkg; *.exe";
    static constexpr const char* quitHostNotice = "You may need to quit the DAW to Install";
    static constexpr const char* runningModuleName = "VW Padmira";
    static constexpr const char* insecureDownloadNotice = "The installer's address is not secure";
    static constexpr const char* unusableDownloadNotice = "The installer's address cannot be used";

    static constexpr int initialWidth = 500, initialHeight = 550;
    static constexpr int timerIntervalMs = 66;
    static constexpr juce::uint32 firstAskPauseMs = 1000, longestAskPauseMs = 60000;
    static constexpr double installerLifetimeDays = 3.0;

    /** Rows beyond this are not shown: a reply may list any number. */
    static constexpr int maxRows = 100;

    /** Most characters of a product's name from the reply that a row shows and looks up. */
    static constexpr int longestProductName = 100;

    /** The panel's last step after an installer has started, given the running module's file. */
    static void afterInstallerStarted (const juce::File& runningModule);

private:
    void askForVersions();
    void deleteOldInstallers();
    void takeRows (const juce::ValueTree& reply);
    void layOutRows();
    float columnWidth() const;
    void paintRow (juce::Graphics&, int row, float columnWidth);
    void paintProgress (juce::Graphics&, int row, float columnWidth);
    void addRowControls (const juce::String& productName);
    void updateButton (juce::TextButton&, const juce::String& productName, float available, const juce::File& installer);
    void openInstaller (const juce::File& installer);

    juce::ValueTree userData;
    std::vector<Row> rows;
    juce::OwnedArray<juce::HyperlinkButton> productLinks;
    juce::OwnedArray<juce::TextButton> actionButtons;
    juce::OwnedArray<Downloader> downloaders;

    // The versions request: whether one is on its way, whether the last one failed, and when the
    // panel last asked or heard, on SystemClock.
    bool asking = false, checkFailed = false;
    juce::uint32 quietSinceMs = 0, askPauseMs = firstAskPauseMs;

    // Last, so that it goes first: its worker stops before the rest of the panel.
    API_Adaptor adaptor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdaterUI)
};
