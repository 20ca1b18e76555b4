#include "library/LibraryReader.h"

#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "platform/WholeNumber.h"

LibraryReader::LibraryReader (LibraryManager& owner) : juce::Thread ("Library Reader"),
                                                       libraryRoot (owner.libraryRoot),
                                                       manager (owner)
{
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
    const auto stamp = FileStamp::of (file);
    const auto contents = ValueTreeFile::readOrKeepAside (file, name, ValueTreeFile::libraryCategory, LibraryManager::unreadFileNotice);

    if (contents.status == ValueTreeFile::Status::read)
    {
        // The category tree stays the same object: others may already hold it.
        libraryRoot.getChildWithName (name).copyPropertiesAndChildrenFrom (contents.tree, nullptr);

        if (name == "Samples")
        {
            const juce::ScopedLock sl (manager.lock);
            manager.nextId = WholeNumber::read (contents.tree["UID"], WholeNumber::refuse, 0).value_or (LibraryManager::firstId);
        }
    }

    stored[(size_t) index] = LibraryFileMerge (stamp, contents.tree);
    return contents.mayBeReplaced();
}

bool LibraryReader::mayReplaceCategoryFile (int categoryIndex) const noexcept
{
    return juce::isPositiveAndBelow (categoryIndex, (int) replaceable.size())
           && replaceable[(size_t) categoryIndex].load();
}
