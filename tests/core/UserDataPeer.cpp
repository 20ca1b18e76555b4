// A second program on the test's user data, as the standalone program and a plug-in in a host
// share one: it reads the user data, changes it as told, says it is ready, and saves it once it
// is told to go.
//
// user_data_peer <ready file> <go file> <change>...
//   set <child type, or "user" for the user data itself> <key> <value>
//   signIn <email> <id>
//   signOut

#include "core/MySharedData.h"
#include "support/PeerProgram.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    constexpr int goBoundMs = 120000;

    /** What went wrong, or nothing. */
    juce::String change (MySharedData& shared, const juce::StringArray& args, int& i)
    {
        const auto what = args[i++];

        if (what == "signOut")
        {
            shared.signOut();
            return {};
        }

        if (what == "signIn" && i + 2 <= args.size())
        {
            juce::ValueTree reply ("userData");
            reply.setProperty (MySharedData::emailKey, args[i], nullptr).setProperty (MySharedData::idKey, args[i + 1].getIntValue(), nullptr);
            reply.appendChild (juce::ValueTree (MySharedData::marketplaceChildType).setProperty (MySharedData::emailKey, args[i], nullptr), nullptr);
            i += 2;

            shared.clearAccountFields();
            shared.mergeUserData (MySharedData::accountFieldsOf (reply));
            return {};
        }

        if (what == "set" && i + 3 <= args.size())
        {
            const auto where = args[i], key = args[i + 1], value = args[i + 2];
            i += 3;
            auto tree = where == "user" ? shared.userData : shared.userData.getOrCreateChildWithName (where, nullptr);
            tree.setProperty (key, value, nullptr);
            return {};
        }

        return "no such change: " + what;
    }

    juce::String run (const juce::StringArray& args)
    {
        const juce::File ready (args[1]), go (args[2]);
        juce::SharedResourcePointer<MySharedData> shared;

        for (int i = 3; i < args.size();)
            if (const auto error = change (*shared, args, i); error.isNotEmpty())
                return error;

        if (! ready.create())
            return "not ready";

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) goBoundMs;

        while (! go.exists() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        if (! go.exists())
            return "never told to go";

        return shared->saveUserData() ? juce::String() : "not saved";
    }
}

int main (int argc, char* argv[])
{
    return PeerProgram::peerMain (argc, argv, 3, 1, run);
}
