#include "library/LibraryReader.h"

#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "platform/WholeNumber.h"

#include <vector>

LibraryReader::LibraryReader (LibraryManager& owner) : juce::Thread ("Library Reader"),
                                                       libraryRoot (owner.libraryRoot),
                                                       manager (owner)
{
    for (size_t i = 0; i < files.size(); ++i)
        files[i] = std::make_unique<SharedFile> (LibraryManager::fileFor (LibraryManager::categoryNames()[(int) i]));

    startThread();
}

LibraryReader::~LibraryReader()
{
    stopThread (10000);
}

void LibraryReader::run()
{
    const auto& names = LibraryManager::categoryNames();

    for (int i = 0; i < names.size(); ++i)
    {
        if (threadShouldExit())
            return;

        replaceable[(size_t) i] = loadCategory (i);
    }

    manager.announceChange();
}

bool LibraryReader::loadCategory (int index)
{
    const auto& name = LibraryManager::categoryNames()[index];
    const auto file = LibraryManager::fileFor (name);

    if (! file.exists())
        file.create();

    // Before reading: what another process writes after this is then seen at the save.
    files[(size_t) index]->noteVersionBeforeReading();
    const auto contents = ValueTreeFile::readOrKeepAside (file, name, ValueTreeFile::libraryCategory, LibraryManager::unreadFileNotice,
                                                          [this] { return threadShouldExit(); });

    if (contents.status == ValueTreeFile::Status::stopped)
        return false;

    // Noted before the entries move into the category.
    LibraryFileMerge storedNow (contents.tree);

    if (contents.status == ValueTreeFile::Status::read)
    {
        if (! take (contents.tree))
            return false;

        if (name == "Samples")
        {
            const juce::ScopedLock sl (manager.lock);
            manager.nextId = WholeNumber::read (contents.tree["UID"], WholeNumber::refuse, 0).value_or (LibraryManager::firstId);
        }

        // The tracks are saved after the samples, and a merge in between may have taken ids past
        // the one the samples noted.
        if (name == "Tracks")
        {
            const juce::ScopedLock sl (manager.lock);

            if (const auto next = WholeNumber::read (contents.tree["UID"], WholeNumber::refuse, 0))
                manager.nextId = juce::jmax (manager.nextId, *next);
        }
    }

    stored[(size_t) index] = std::move (storedNow);
    return contents.mayBeReplaced();
}

bool LibraryReader::mayReplaceCategoryFile (int categoryIndex) const noexcept
{
    return juce::isPositiveAndBelow (categoryIndex, (int) replaceable.size())
           && replaceable[(size_t) categoryIndex].load();
}

bool LibraryReader::take (juce::ValueTree read)
{
    // The category tree stays the same object: others may already hold it. Its entries are
    // moved over, not copied, one at a time so that a stop request is seen between them.
    auto category = libraryRoot.getChildWithName (read.getType());
    std::vector<juce::ValueTree> entries (read.begin(), read.end());
    read.removeAllChildren (nullptr);
    category.removeAllChildren (nullptr);

    for (const auto& entry : entries)
    {
        if (threadShouldExit())
        {
            category.removeAllChildren (nullptr);
            return false;
        }

        category.appendChild (entry, nullptr);
    }

    category.copyPropertiesFrom (read, nullptr);
    return true;
}
