#include "web/AutoUpdaterUI.h"
#include "core/FolderLayout.h"
#include "core/LegalIdentifier.h"
#include "platform/Launcher.h"
#include "platform/SafeFileName.h"
#include "platform/SystemClock.h"
#include "ui/DisplayWindow.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"
#include "ui/StyleSheet.h"
#include "web/ServiceAddresses.h"

namespace
{
    constexpr int headingTop = 10, rowTop = 34, rowPitch = 22, cellHeight = 20, margin = 20, bottomSpace = 45;

    constexpr juce::uint32 downloadButtonColour = 0xffffa500;
    constexpr juce::uint32 installUpdateColour = 0xff0000ff;
    constexpr juce::uint32 installUpdateAccent = 0xff008000;
    constexpr juce::uint32 getUpdateColour = 0xff008000;
    constexpr juce::uint32 getUpdateAccent = 0xff9acd32;
    constexpr juce::uint32 upToDateAccent = 0xffd3d3d3;

    /** A product link that opens its page through the launcher. */
    class ProductLink final : public juce::HyperlinkButton
    {
    public:
        ProductLink (const juce::String& productName, const juce::URL& page) : juce::HyperlinkButton (productName, page) {}

        void clicked() override
        {
            if (ServiceAddresses::isAcceptable (getURL().toString (false)))
                Launcher::current().openInBrowser (getURL());
        }
    };

    juce::Identifier productChildType (const juce::String& productName)
    {
        return toLegalIdentifier (productName);
    }

    // The shared data keeps a product's settings, its version among them, under its name
    // without the maker prefix; a child under another name (an editor's size) is no product.
    juce::ValueTree installedProduct (const juce::ValueTree& userData, const juce::String& productName)
    {
        return userData.getChildWithName (productChildType (MySharedData::withoutMakerPrefix (productName)));
    }

    const juce::Identifier versionKey { "version" };
} // namespace

AutoUpdaterUI::AutoUpdaterUI (juce::ValueTree userDataToRead)
{
    deleteOldInstallers();
    userData = userDataToRead;
    adaptor.addChangeListener (this);
    askForVersions();
    setSize (initialWidth, initialHeight);
    startTimer (timerIntervalMs);
}

AutoUpdaterUI::~AutoUpdaterUI()
{
    stopTimer();
    adaptor.removeChangeListener (this);

    for (auto* downloader : downloaders)
        downloader->removeChangeListener (this);
}

AutoUpdaterUI* AutoUpdaterUI::openUpdatePanel (MySharedData& sharedData)
{
    // The overlay owns the window and the window the panel; closing either deletes all three.
    auto* panel = new AutoUpdaterUI (sharedData.userData);
    new Screen (new SettingsWindow (windowTitle, panel));
    return panel;
}

//==============================================================================
juce::File AutoUpdaterUI::getInstallerFile (const juce::URL& downloadAddress)
{
    // The name comes from the reply: it may only name a file directly in "Updates", and a
    // folder of that name is not an installer (and is never deleted).
    const auto path = downloadAddress.getSubPath (false).replace ("\\\\", "\\");
    const auto installer = SafeFileName::inside (updatesFolder, path, SafeFileName::Encoding::urlEncoded);

    if (installer == juce::File() || installer.isDirectory())
        return {};

    // The installer is handed to the system's opener: its name keeps to plain characters, exactly
    // as the address gives it, or there is no installer at all.
    const auto asSent = juce::URL::removeEscapeChars (path).fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

    return asSent == installer.getFileName() && isPlainInstallerName (asSent) ? installer : juce::File();
}

bool AutoUpdaterUI::isPlainInstallerName (const juce::String& name)
{
    auto isLetterOrDigit = [] (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };

    if (name.isEmpty() || ! isLetterOrDigit (name[0]))
        return false;

    for (auto c : name)
        if (! isLetterOrDigit (c) && juce::String (" ._-()").indexOfChar (c) < 0)
            return false;

    return true;
}

bool AutoUpdaterUI::isInstalled (const juce::String& productName) const
{
    return installedProduct (userData, productName).hasProperty (versionKey);
}

float AutoUpdaterUI::getInstalledVersion (const juce::String& productName) const
{
    const auto child = installedProduct (userData, productName);

    if (! child.hasProperty (versionKey))
        return 0.0f;

    return static_cast<float> (static_cast<double> (child.getProperty (versionKey)));
}

float AutoUpdaterUI::readVersion (const juce::String& versionText)
{
    return versionText.getFloatValue();
}

juce::String AutoUpdaterUI::getStatusText() const
{
    if (getNumRows() > 0)
        return {};

    return checkFailed ? checkFailedText : checkingText;
}

bool AutoUpdaterUI::isAskingForVersions() const
{
    return asking;
}

int AutoUpdaterUI::getNumRows() const
{
    return (int) rows.size();
}

AutoUpdaterUI::Row AutoUpdaterUI::rowOf (const juce::ValueTree& replyRow)
{
    Row row;

    // No product's name is longer: a reply's longer text is cut before the row shows it or
    // makes a name to look it up by.
    row.product = DisplayWindow::shownText (replyRow.getProperty ("product").toString(), longestProductName);
    row.available = readVersion (replyRow.getProperty ("version").toString());

    const auto address = replyRow.getProperty ("download").toString();
    row.download = ServiceAddresses::urlFor (address);
    row.insecure = ServiceAddresses::isOnlyInsecure (address);

    if (! row.download.isEmpty())
        row.installer = getInstallerFile (row.download);

    return row;
}

//==============================================================================
void AutoUpdaterUI::deleteOldInstallers()
{
    const auto now = SystemClock::current().currentTime();

    // Links are not followed: nothing outside "Updates" is ever deleted.
    for (const auto& file : updatesFolder.findChildFiles (juce::File::findFiles, true, installerWildcards, juce::File::FollowSymlinks::no))
    {
        const auto ageDays = (double) (now - file.getCreationTime()).inMilliseconds() * 0.001 / 86400.0;

        if (ageDays > installerLifetimeDays)
            file.deleteFile();
    }
}

void AutoUpdaterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A row's download that was cut off is said once; otherwise the downloaders' messages only
    // mean a repaint, which the timer does anyway.
    if (auto* ended = dynamic_cast<Downloader*> (source))
    {
        if (ended->endedEarly())
            showMessage (Downloader::endedEarlyNotice);
        else if (ended->failed())
            showMessage (Downloader::failedNotice);

        return;
    }

    if (source != &adaptor)
        return;

    // The adaptor sends nothing else, so its message ends the ask and the newest reply is the
    // versions.
    asking = false;
    quietSinceMs = SystemClock::current().millisecondsSinceStart();
    adaptor.purgeOldResults();
    auto answered = false;

    if (adaptor.results.size() > 0)
    {
        const auto newest = adaptor.results.getLast();
        answered = newest.answered;

        if (newest.tree.isValid())
            takeRows (newest.tree);
    }

    // A readable reply without rows lists nothing yet; only no reply or an unreadable one failed.
    if (getNumRows() == 0)
    {
        checkFailed = ! answered;
        repaint();
    }
}

void AutoUpdaterUI::askForVersions()
{
    asking = true;
    quietSinceMs = SystemClock::current().millisecondsSinceStart();
    adaptor.getAllCurrentVersions();
}

void AutoUpdaterUI::takeRows (const juce::ValueTree& reply)
{
    rows.clear();

    for (int i = 0; i < juce::jmin (reply.getNumChildren(), maxRows); ++i)
        rows.push_back (rowOf (reply.getChild (i)));

    // Each row gets its controls once; a later reply's rows reuse them. A button says what it
    // does from the start, and again on every paint as installers come and go.
    for (auto i = (size_t) actionButtons.size(); i < rows.size(); ++i)
        addRowControls (rows[i].product);

    for (int i = 0; i < getNumRows(); ++i)
        updateButton (*actionButtons[i], rows[(size_t) i].product, rows[(size_t) i].available, rows[(size_t) i].installer);

    const auto neededHeight = rowTop + rowPitch * getNumRows() + bottomSpace;

    if (neededHeight > getHeight())
        setSize (getWidth(), neededHeight);

    layOutRows();
    repaint();
}

void AutoUpdaterUI::timerCallback()
{
    const auto now = SystemClock::current().millisecondsSinceStart();

    if (getNumRows() == 0 && ! asking && ! adaptor.isThreadRunning() && now - quietSinceMs >= askPauseMs)
    {
        askPauseMs = juce::jmin (2 * askPauseMs, longestAskPauseMs);
        askForVersions();
    }

    repaint();
}

//==============================================================================
float AutoUpdaterUI::columnWidth() const
{
    return (float) (getWidth() - 2 * margin) / 4.0f;
}

void AutoUpdaterUI::resized()
{
    ColorShiftingComponent::resized();
    layOutRows();
}

void AutoUpdaterUI::layOutRows()
{
    const auto column = columnWidth();
    const auto cellWidth = (int) column - 2;

    for (int row = 0; row < actionButtons.size(); ++row)
    {
        const auto y = rowTop + rowPitch * row;
        productLinks[row]->setBounds (margin, y, cellWidth, cellHeight);
        actionButtons[row]->setBounds ((int) (3.0f * column + margin), y, cellWidth, cellHeight);

        // A later reply with fewer rows leaves the controls of the rest unseen.
        productLinks[row]->setVisible (row < getNumRows());
        actionButtons[row]->setVisible (row < getNumRows());
    }
}

void AutoUpdaterUI::paint (juce::Graphics& g)
{
    const auto column = columnWidth();
    const auto q = (int) column;
    const auto shownRows = getNumRows();

    if (shownRows == 0)
    {
        const auto dots = (int) (SystemClock::current().millisecondsSinceStart() % 1000) / 250 + 1;
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (juce::Font (15.0f));
        g.drawText (getStatusText() + juce::String::repeatedString (".", dots), getLocalBounds(), juce::Justification::centred, true);
    }

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Software", margin, headingTop, q, cellHeight, juce::Justification::centred, true);
    g.drawText ("Installed", (int) (column + margin), headingTop, q, cellHeight, juce::Justification::centred, true);
    g.drawText ("Available", (int) (2.0f * column + margin), headingTop, q, cellHeight, juce::Justification::centred, true);

    for (int row = 0; row < shownRows; ++row)
        paintRow (g, row, column);
}

void AutoUpdaterUI::paintRow (juce::Graphics& g, int row, float columnWidth)
{
    if (auto* downloader = downloaders[row]; downloader != nullptr && downloader->isThreadRunning())
    {
        paintProgress (g, row, columnWidth);
        return;
    }

    const auto& shown = rows[(size_t) row];
    const auto y = rowTop + rowPitch * row;
    const auto cellWidth = (int) columnWidth - 2;
    const auto base = findColour (StyleSheet::deepestBackgroundColourId);
    const auto cellColour = base.withBrightness (0.3f).withRotatedHue (0.02f * (float) row);

    const juce::Rectangle<int> productCell (margin, y, cellWidth, cellHeight);
    g.setColour (cellColour);
    g.fillRect (productCell);

    const juce::Rectangle<int> installedCell ((int) (columnWidth + margin), y, cellWidth, cellHeight);
    g.setColour (cellColour);
    g.fillRect (installedCell);
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (15.0f));
    g.drawText (juce::String (getInstalledVersion (shown.product), 2), installedCell, juce::Justification::centred, true);

    const juce::Rectangle<int> availableCell ((int) (2.0f * columnWidth + margin), y, cellWidth, cellHeight);
    g.setColour (cellColour);
    g.fillRect (availableCell);
    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText (juce::String (shown.available, 2), availableCell, juce::Justification::centred, true);

    if (auto* button = actionButtons[row])
        updateButton (*button, shown.product, shown.available, shown.installer);
}

void AutoUpdaterUI::paintProgress (juce::Graphics& g, int row, float columnWidth)
{
    actionButtons[row]->setButtonText ("Cancel");

    const auto progress = shownProgress (downloaders[row]->getProgress());
    const auto x0 = (float) productLinks[row]->getRight();
    const auto y = (float) (rowTop + rowPitch * row);
    const auto hueShift = (1.0f - progress) * 0.15f;
    const juce::Rectangle<float> bar (x0, y, 2.0f * columnWidth, (float) cellHeight);

    g.setColour (findColour (StyleSheet::deepestBackgroundColourId).withRotatedHue (hueShift));
    g.fillRect (bar.withWidth (2.0f * columnWidth * progress));
    g.setColour (findColour (StyleSheet::outlineColourId).withRotatedHue (hueShift));
    g.drawRect (bar, 1.0f);
    g.setColour (findColour (StyleSheet::textColourId).withRotatedHue (hueShift));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawFittedText (progressText (downloaders[row]->getProgress()), bar.toNearestInt(), juce::Justification::centred, 1, 0.1f);
}

float AutoUpdaterUI::shownProgress (double progress)
{
    // Without a length the downloader's progress is negative: nothing to show yet. NaN too.
    if (! (progress > 0.0))
        return 0.0f;

    return (float) juce::jmin (progress, 1.0);
}

juce::String AutoUpdaterUI::progressText (double progress)
{
    return juce::String ((int) (shownProgress (progress) * 100.0f)) + "%";
}

void AutoUpdaterUI::addRowControls (const juce::String& productName)
{
    const juce::URL page (ServiceAddresses::getActive().getSiteAddress() + productsPath + productChildType (productName).toString());

    auto* link = productLinks.add (new ProductLink (productName, page));
    link->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    link->setTooltip (page.toString (true));
    addAndMakeVisible (link);

    auto* button = actionButtons.add (new juce::TextButton ("Download", "Download"));
    button->setColour (juce::TextButton::buttonColourId, juce::Colour (downloadButtonColour));
    button->setToggleState (true, juce::dontSendNotification);
    button->setConnectedEdges (juce::Button::ConnectedOnLeft);
    addAndMakeVisible (button);
    button->addListener (this);

    downloaders.add (new Downloader())->addChangeListener (this);
}

void AutoUpdaterUI::updateButton (juce::TextButton& button, const juce::String& productName, float available, const juce::File& installer)
{
    const auto installerPresent = installer.existsAsFile();
    const auto accent = findColour (StyleSheet::accentColourId);

    if (! isInstalled (productName))
    {
        if (installerPresent)
        {
            button.setButtonText ("Install");
            button.setColour (juce::TextButton::textColourOffId, accent);
        }
        else
        {
            button.setButtonText ("Download");
        }

        return;
    }

    const auto installed = getInstalledVersion (productName);

    if (available > installed)
    {
        if (installerPresent)
        {
            button.setButtonText ("Install");
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (installUpdateColour));
            button.setColour (juce::TextButton::textColourOffId, accent);
            button.setColour (StyleSheet::controlColourId, juce::Colour (installUpdateAccent));
        }
        else
        {
            button.setButtonText ("Get Update");
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (getUpdateColour));
            button.setColour (StyleSheet::controlColourId, juce::Colour (getUpdateAccent));
        }

        button.setToggleState (true, juce::dontSendNotification);
    }
    else if (available == installed)
    {
        button.setButtonText ("Up To Date");
        button.setEnabled (false);
        button.setColour (StyleSheet::controlColourId, juce::Colour (upToDateAccent));

        if (installerPresent)
            installer.deleteFile();
    }
}

//==============================================================================
void AutoUpdaterUI::buttonClicked (juce::Button* clicked)
{
    const auto row = actionButtons.indexOf (dynamic_cast<juce::TextButton*> (clicked));

    if (row < 0 || row >= getNumRows() || downloaders[row] == nullptr)
        return;

    const auto& clickedRow = rows[(size_t) row];
    auto& downloader = *downloaders[row];

    if (downloader.isThreadRunning())
    {
        downloader.stop();
        return;
    }

    if (clickedRow.installer.existsAsFile())
    {
        openInstaller (clickedRow.installer);
        return;
    }

    // The installer is code that will run here: it comes only over https (or from this machine),
    // from an address that names a file to keep it in.
    if (clickedRow.insecure)
    {
        showMessage (insecureDownloadNotice);
        return;
    }

    if (clickedRow.download.isEmpty() || clickedRow.installer == juce::File())
    {
        showMessage (unusableDownloadNotice);
        return;
    }

    if (! downloader.startDownload (clickedRow.download, clickedRow.installer, false))
        showMessage (Downloader::notStartedNotice);
}

void AutoUpdaterUI::openInstaller (const juce::File& installer)
{
    if (! Launcher::current().openDocument (installer))
    {
        sendErrorReport ("ERROR", "Could not run installer");
        installer.deleteFile();
        return;
    }

    afterInstallerStarted (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    // The window takes a hidden page as closed and deletes it: nothing may follow this.
    setVisible (false);
}

void AutoUpdaterUI::afterInstallerStarted (const juce::File& runningModule)
{
    // The running program stays where it is: moving or deleting it would break the program
    // the user has open (and every other host that loads it). The installer replaces it.
    if (runningModule.getFileNameWithoutExtension() == runningModuleName)
        showMessage (quitHostNotice);
}
