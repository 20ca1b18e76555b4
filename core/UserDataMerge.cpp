#include "core/UserDataMerge.h"

#include "core/MySharedData.h"

namespace
{
    /** Who the account is: its e-mail (the marketplace's when the user data has none) and id. */
    juce::String accountOf (const juce::ValueTree& user)
    {
        const auto marketplace = user.getChildWithName (MySharedData::marketplaceChildType);
        const auto email = user.hasProperty (MySharedData::emailKey) ? user[MySharedData::emailKey] : marketplace[MySharedData::emailKey];
        return TreeMerge::textOf (email) + "\n" + TreeMerge::textOf (user[MySharedData::idKey]);
    }

    bool isAccountField (const juce::Identifier& name) { return name != MySharedData::directoryKey; }

    juce::ValueTree marketplaceOf (const juce::ValueTree& user)
    {
        const auto marketplace = user.getChildWithName (MySharedData::marketplaceChildType);
        return marketplace.isValid() ? marketplace : juce::ValueTree (MySharedData::marketplaceChildType);
    }

    /** Makes ours' account fields theirs, the marketplace child filled in place. Ours go first:
        the framework keeps a value it compares as one with the new (a double nearer than its
        epsilon, a list whose elements are one as text, a NaN written as text among them). */
    void takeAccount (juce::ValueTree ours, const juce::ValueTree& theirs)
    {
        for (int i = ours.getNumProperties(); --i >= 0;)
            if (const auto name = ours.getPropertyName (i); isAccountField (name))
                ours.removeProperty (name, nullptr);

        for (int i = 0; i < theirs.getNumProperties(); ++i)
            if (const auto name = theirs.getPropertyName (i); isAccountField (name))
                ours.setProperty (name, theirs[name], nullptr);

        auto marketplace = ours.getOrCreateChildWithName (MySharedData::marketplaceChildType, nullptr);
        marketplace.removeAllProperties (nullptr);
        marketplace.copyPropertiesAndChildrenFrom (marketplaceOf (theirs), nullptr);
    }
}

UserDataMerge::UserDataMerge (const juce::ValueTree& storedTree)
    : storedAccount (accountOf (storedTree)),
      storedTrees (storedTree),
      storedMarketplace (marketplaceOf (storedTree))
{
}

bool UserDataMerge::mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const
{
    const auto changedHere = accountOf (ours) != storedAccount, changedThere = accountOf (theirs) != storedAccount;
    const auto nothing = [] (const juce::Identifier&) { return false; };
    const auto notAccountField = [] (const juce::Identifier& name) { return ! isAccountField (name); };

    if (changedThere && ! changedHere)
    {
        takeAccount (ours, theirs);
    }
    else if (! changedHere)
    {
        storedTrees.mergeInto (ours, theirs, { isAccountField, nothing });
        storedMarketplace.mergeInto (ours.getOrCreateChildWithName (MySharedData::marketplaceChildType, nullptr), marketplaceOf (theirs));
    }

    storedTrees.mergeInto (ours, theirs, { notAccountField, [] (const juce::Identifier& type) { return type != MySharedData::marketplaceChildType; } });
    return changedThere && ! changedHere;
}
