// A second program on the test's user data, as the standalone program and a plug-in in a host
// share one: it reads the user data, changes it as told, says it is ready, and saves it once it
// is told to go.
//
// user_data_peer <ready file> <go file> <change>...
//   set <child type, or "user" for the user data itself> <key> <value>
//   unset <child type, or "user"> <key>
//   append <list type> <pack>             (an "object" element of the list, a child of the user data)
//   remove <list type> <pack>
//   retitle <list type> <pack> <title>
//   signIn <email> <id>
//   signOut
//   setting <key> <value>                 (in the settings file)
//   unsetting <key>
//   stopAt <file name> <step>             (SaveStep; stopped, it makes <ready>.stopped)

#include "core/MySharedData.h"
#include "support/PeerProgram.h"
#include "support/SaveStep.h"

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

        if (what == "setting" && i + 2 <= args.size())
        {
            shared.settingsFile->setValue (args[i], args[i + 1]);
            i += 2;
            return {};
        }

        if (what == "unsetting" && i + 1 <= args.size())
        {
            shared.settingsFile->removeValue (args[i++]);
            return {};
        }

        if (what == "stopAt" && i + 2 <= args.size())
        {
            SaveStep::stopAt (args[i], args[i + 1], juce::File (args[1] + ".stopped"));
            i += 2;
            return {};
        }

        const auto treeOf = [&shared] (const juce::String& where) {
            return where == "user" ? shared.userData : shared.userData.getOrCreateChildWithName (where, nullptr);
        };

        if (what == "set" && i + 3 <= args.size())
        {
            treeOf (args[i]).setProperty (args[i + 1], args[i + 2], nullptr);
            i += 3;
            return {};
        }

        if (what == "unset" && i + 2 <= args.size())
        {
            treeOf (args[i]).removeProperty (args[i + 1], nullptr);
            i += 2;
            return {};
        }

        if (what == "append" && i + 2 <= args.size())
        {
            treeOf (args[i]).appendChild (juce::ValueTree ("object").setProperty ("pack", args[i + 1], nullptr), nullptr);
            i += 2;
            return {};
        }

        if ((what == "remove" && i + 2 <= args.size()) || (what == "retitle" && i + 3 <= args.size()))
        {
            auto list = treeOf (args[i]);
            auto element = list.getChildWithProperty ("pack", args[i + 1]);

            if (! element.isValid())
                return "no element " + args[i + 1];

            if (what == "remove")
                list.removeChild (element, nullptr);
            else
                element.setProperty ("title", args[i + 2], nullptr);

            i += what == "remove" ? 2 : 3;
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

        // The session's save, then the last saves as the shared data ends.
        SaveStep::arm();
        return shared->saveUserData() ? juce::String() : "not saved";
    }
}

int main (int argc, char* argv[])
{
    return PeerProgram::peerMain (argc, argv, 3, 1, run);
}
