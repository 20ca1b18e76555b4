#pragma once

#include "core/PostedCallGuard.h"
#include "web/API_Adaptor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <atomic>

class LibraryReader;

/** The module's content library: the user's samples, tracks, presets and packs as value trees
    under one root, the last online search results, the user's library folders and the audio
    formats through which every library file is opened. Owned by the shared data object, made
    on first use on whichever thread asks first.

    The category files are read once by the LibraryReader thread and written once, by the
    destructor; a category whose stored file was not read (the reader was stopped first, or the
    file is corrupt) is not written, so a stored library is never replaced by an empty one.

    The web client api runs the library's searches (the search screens share it); its replies
    reach changeListenerCallback on the message thread, where a search reply becomes rows of
    searchResults and every reply is passed on as this object's change message.

    Threads and locks: the trees are not locked (the reader fills them on its thread while the
    message thread may read them); every change anywhere in the categories sends this object's
    change message, delivered on the message thread. lock guards nextId and the appending of
    new "Sample" and "Track" entries. The listener registration on api is made and removed on
    the message thread only; a manager destroyed on another thread (the last holder of the
    shared data released there) leaves its entry to die with api instead of waiting for the
    message thread, which may itself be waiting for that holder.
*/
class LibraryManager : public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::ComponentListener
{
    // First, so that it outlives api: a reply of api delivered on the message thread while
    // another thread deletes us finds the guard cancelled. It also makes the registration on api.
    PostedCallGuard messageThreadCalls;

public:
    LibraryManager();
    ~LibraryManager() override;

    /** The categories, in the order the reader loads and the destructor writes them. */
    static const juce::StringArray& categoryNames();

    /** The library file of a category, or of the library settings ("Settings"). */
    static juce::File fileFor (const juce::String& name);

    static constexpr int firstId = 10000;

    juce::Array<juce::File> userFolders;
    juce::ValueTree libraryRoot { "Library" };
    juce::ValueTree samplesTree { "Samples" };
    juce::ValueTree tracksTree { "Tracks" };
    juce::ValueTree presetsTree { "Presets" };
    juce::ValueTree packsTree { "Packs" };
    juce::ValueTree searchResults { "searchResults" };
    std::unique_ptr<LibraryReader> reader;
    API_Adaptor api;
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    juce::AudioFormatManager formatManager;
    int nextId = firstId;
    juce::CriticalSection lock;

    /** Fills userFolders from a tree read from the library settings file. */
    void loadSettings (const juce::ValueTree& settings);

    /** Writes userFolders into settings (of type "settings"). */
    void saveSettings (juce::ValueTree settings) const;

    /** Waits until the reader has finished, then returns the plug-in's child of "Presets". */
    juce::ValueTree getPresetsFor (const juce::String& pluginName) const;

    /** True while the reader thread is still loading the library. */
    bool isLoading() const;

    /** Message thread: replies of api (search rows, then a change message per reply); any other
        broadcaster's message is passed on as this object's change message. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    static constexpr const char* searchAudioPath = "/audioclip/search_audio/";

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { sendChangeMessage(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { sendChangeMessage(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { sendChangeMessage(); }
    void valueTreeParentChanged (juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeRedirected (juce::ValueTree&) override { sendChangeMessage(); }

private:
    void writeLibraryFiles();
    void handleReplies();
    void addSearchRows (const juce::ValueTree& reply);

    // Whether the stored settings file may be written over (it was empty, missing or read).
    bool settingsMayBeReplaced = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
