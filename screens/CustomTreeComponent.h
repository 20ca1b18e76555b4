#pragma once

#include "core/MySharedData.h"
#include "web/Downloader.h"
#include "web/ServiceAddresses.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class InternalPlugin;
class LibraryView;

/** The row of one library tree node: an icon and a text whose colour says whether the item is on
    disk, owned, missing or being previewed, with "Delete", "Download" and "Buy" buttons while the
    pointer is over it. A press plays the item's preview, a double-click loads a preset, a drag
    hands the item's file path or plug-in identifier to a target inside the program, and a staff
    account's right-button press opens a menu with the item's data and an online delete.

    Where the node's preview would lie once downloaded is worked out when the row gets its node
    and whenever the node changes; a paint only looks whether that file is there. A link is
    outside text of any length, and the framework's address code is slow on a long one.

    Message thread only. The web requests of its buttons and of the staff delete block it until
    their reply or time-out.
*/
class CustomTreeComponent : public juce::Component,
                            public juce::Button::Listener,
                            public juce::ValueTree::Listener
{
public:
    explicit CustomTreeComponent (juce::ValueTree node);
    ~CustomTreeComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { nodeChanged(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { nodeChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { nodeChanged(); }

    /** Sets the label and the icon from the node. */
    void updateAppearance();

    /** The staff delete: asks the web service to delete the preset and, once the service has
        taken it, takes the node out of its parent and deletes the preset's own local file. */
    void deletePresetOnline();

    /** The staff menu's choice; a row deleted while its menu was open arrives as nullptr. */
    static void menuItemChosen (int result, CustomTreeComponent* row);

    /** The staff menu: the node's type, "Delete", then the item's data. */
    juce::PopupMenu createStaffMenu() const;

    /** The local file of a preset name below the processor's preset folder: the first file named
        exactly name + ".fx", or juce::File() when there is none or the name is no plain file name
        (the name comes from the web service). */
    static juce::File findLocalPresetFile (InternalPlugin* processor, const juce::String& name);

    /** Whether the signed-in account is a staff account: the shared data's staff list. */
    std::function<bool()> isStaffAccount;

    juce::ValueTree getNode() const { return tree; }
    const juce::String& getLabel() const noexcept { return label; }

    /** Most characters of a node's text that a row's label or a staff menu item shows: a row
        is one line of a narrow tree, and a reply's text may be megabytes. */
    static constexpr int longestShownText = 500;
    const juce::DrawablePath& getIcon() const noexcept { return icon; }

    /** Where the node's preview lies once downloaded (its own link, its asset data's, or that of
        the library entry of its asset id), as worked out from the node; juce::File() when the
        node names none or its link is refused by the address rule. */
    const juce::File& getDownloadedPreview() const noexcept { return downloadedPreview; }

    /** The text colour of the last paint. */
    juce::Colour getTextColour() const noexcept { return textColour; }

    juce::DrawableButton& getDeleteButton() noexcept { return deleteButton; }
    juce::DrawableButton& getDownloadButton() noexcept { return downloadButton; }
    juce::DrawableButton& getBuyButton() noexcept { return buyButton; }

    static constexpr juce::uint32 ownedMix = 0xffadff2f;
    static constexpr juce::uint32 forSaleMix = 0xffdaa520;
    static constexpr juce::uint32 missingMix = 0xffff0000;
    static constexpr juce::uint32 previewingColour = 0xff008000;

    static constexpr const char* downloadNotStartedNotice = Downloader::notStartedNotice;
    static constexpr const char* unusableAddressNotice = ServiceAddresses::unusableAddressNotice;

private:
    LibraryView* findView() const;
    /** Calls with the processor of the view this row is in, while it exists (LibraryView::withProcessor). */
    void withProcessor (const std::function<void (InternalPlugin&)>& call) const;
    void workOutDownloadedPreview();
    void nodeChanged();
    void setIconFrom (const juce::DrawablePath* source);
    void showStaffMenu();
    void playPreview();
    void download();
    void buy();

    juce::ValueTree tree;
    juce::DrawablePath icon;
    juce::String label;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::DrawableButton deleteButton { "Delete", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton downloadButton { "Download", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton buyButton { "Buy", juce::DrawableButton::ImageOnButtonBackground };
    bool isHovered = false;
    juce::Colour textColour;
    juce::File downloadedPreview;
    bool assetMissing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTreeComponent)
};
