#include "core/UserDataMerge.h"

#include "core/MySharedData.h"

namespace
{
    /** Who the account is: its e-mail (the marketplace's when the user data has none) and id. */
    juce::String accountOf (const juce::ValueTree& user)
    {
        const auto marketplace = user.getChildWithName (MySharedData::marketplaceChildType);
        const auto email = user.hasProperty (MySharedData::emailKey) ? user[MySharedData::emailKey] : marketplace[MySharedData::emailKey];
        return email.toString() + "\n" + user[MySharedData::idKey].toString();
    }

    bool isAccountField (const juce::Identifier& name) { return name != MySharedData::directoryKey; }

    bool sameValue (const juce::ValueTree& a, const juce::ValueTree& b, const juce::Identifier& name)
    {
        return a.hasProperty (name) == b.hasProperty (name) && a[name].equalsWithSameType (b[name]);
    }

    template <typename Wanted>
    void mergeProperties (juce::ValueTree ours, const juce::ValueTree& stored, const juce::ValueTree& theirs, Wanted&& wanted)
    {
        juce::Array<juce::Identifier> names;

        for (const auto& tree : { ours, stored, theirs })
            for (int i = 0; i < tree.getNumProperties(); ++i)
                if (wanted (tree.getPropertyName (i)))
                    names.addIfNotAlreadyThere (tree.getPropertyName (i));

        for (const auto& name : names)
        {
            if (! sameValue (ours, stored, name) || sameValue (ours, theirs, name))
                continue;

            if (theirs.hasProperty (name))
                ours.setProperty (name, theirs[name], nullptr);
            else
                ours.removeProperty (name, nullptr);
        }
    }

    juce::Array<juce::ValueTree> childrenOfType (const juce::ValueTree& tree, const juce::Identifier& type)
    {
        juce::Array<juce::ValueTree> children;

        for (const auto& child : tree)
            if (child.hasType (type))
                children.add (child);

        return children;
    }

    bool equivalent (const juce::Array<juce::ValueTree>& a, const juce::Array<juce::ValueTree>& b)
    {
        if (a.size() != b.size())
            return false;

        for (int i = 0; i < a.size(); ++i)
            if (! a.getReference (i).isEquivalentTo (b.getReference (i)))
                return false;

        return true;
    }

    void mergeTree (juce::ValueTree ours, const juce::ValueTree& stored, const juce::ValueTree& theirs);

    void mergeChildren (juce::ValueTree ours, const juce::ValueTree& stored, const juce::ValueTree& theirs, const juce::Identifier& skippedType)
    {
        juce::Array<juce::Identifier> types;

        for (const auto& tree : { ours, stored, theirs })
            for (const auto& child : tree)
                if (child.getType() != skippedType)
                    types.addIfNotAlreadyThere (child.getType());

        for (const auto& type : types)
        {
            const auto ourList = childrenOfType (ours, type), storedList = childrenOfType (stored, type), theirList = childrenOfType (theirs, type);

            if (ourList.size() == 1 && theirList.size() == 1 && storedList.size() <= 1)
            {
                mergeTree (ourList[0], storedList.isEmpty() ? juce::ValueTree (type) : storedList[0], theirList[0]);
                continue;
            }

            // Added here, removed here or changed here: ours stays.
            if (! equivalent (ourList, storedList))
                continue;

            for (const auto& child : ourList)
                ours.removeChild (child, nullptr);

            for (const auto& child : theirList)
                ours.appendChild (child.createCopy(), nullptr);
        }
    }

    void mergeTree (juce::ValueTree ours, const juce::ValueTree& stored, const juce::ValueTree& theirs)
    {
        mergeProperties (ours, stored, theirs, [] (const juce::Identifier&) { return true; });
        mergeChildren (ours, stored, theirs, {});
    }

    juce::ValueTree marketplaceOf (const juce::ValueTree& user)
    {
        const auto marketplace = user.getChildWithName (MySharedData::marketplaceChildType);
        return marketplace.isValid() ? marketplace : juce::ValueTree (MySharedData::marketplaceChildType);
    }

    /** Makes ours' account fields theirs, the marketplace child filled in place. */
    void takeAccount (juce::ValueTree ours, const juce::ValueTree& theirs)
    {
        for (int i = ours.getNumProperties(); --i >= 0;)
            if (const auto name = ours.getPropertyName (i); isAccountField (name))
                ours.removeProperty (name, nullptr);

        for (int i = 0; i < theirs.getNumProperties(); ++i)
            if (const auto name = theirs.getPropertyName (i); isAccountField (name))
                ours.setProperty (name, theirs[name], nullptr);

        ours.getOrCreateChildWithName (MySharedData::marketplaceChildType, nullptr).copyPropertiesAndChildrenFrom (marketplaceOf (theirs), nullptr);
    }
}

UserDataMerge::UserDataMerge (std::optional<FileStamp> stampBeforeReading, const juce::ValueTree& storedTree)
    : stamp (stampBeforeReading), stored (storedTree.isValid() ? storedTree.createCopy() : juce::ValueTree())
{
}

bool UserDataMerge::mayHaveChanged (const juce::File& file) const
{
    return FileStamp::of (file) != stamp;
}

bool UserDataMerge::mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const
{
    const auto base = stored.isValid() ? stored : juce::ValueTree (ours.getType());
    const auto storedAccount = accountOf (base);
    const auto changedHere = accountOf (ours) != storedAccount, changedThere = accountOf (theirs) != storedAccount;

    if (changedThere && ! changedHere)
    {
        takeAccount (ours, theirs);
    }
    else if (! changedHere)
    {
        mergeProperties (ours, base, theirs, isAccountField);
        mergeTree (ours.getOrCreateChildWithName (MySharedData::marketplaceChildType, nullptr), marketplaceOf (base), marketplaceOf (theirs));
    }

    mergeProperties (ours, base, theirs, [] (const juce::Identifier& name) { return ! isAccountField (name); });
    mergeChildren (ours, base, theirs, MySharedData::marketplaceChildType);
    return changedThere && ! changedHere;
}
