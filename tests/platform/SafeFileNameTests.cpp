/*
 * Checks that names and relative paths from outside are mapped into a given folder or refused,
 * then that a fake system clock is the current one only while it lives. SafeFileName::inside
 * reduces any input to one name, while pathInside keeps its folder parts but refuses the whole
 * path when any part is bad. Each table row gives an input, an encoding and the expected result
 * relative to the folder. Refusal is shown by an empty juce::File rather than by a flag or an
 * exception. legalComponent is only checked for never returning a name that begins with a tilde.
 */
#include "platform/SafeFileName.h"
#include "support/FakeSystemClock.h"

#include <gtest/gtest.h>

namespace
{
    // Every expected file is built as a child of this path, so a correct result's full path is
    // exactly this folder followed by the expected relative name.
    const juce::File folder ("/tmp/padmira-safe-name-folder/Downloads");
} // namespace

TEST (SafeFileName, outsideNamesStayInsideTheirFolderOrAreRefused)
{
    struct Case
    {
        const char* name;
        SafeFileName::Encoding encoding;
        const char* expected; // relative to the folder; nullptr = refused
    };

    // A single name keeps only its last part and loses characters it may not hold. For example,
    // "../../etc/passwd" becomes "passwd" and "a:b*c?.fx" becomes "abc.fx". "*.fx" is refused,
    // because its cleaning alone would leave the hidden name ".fx", whereas ".hidden.fx" was
    // hidden already and is kept.
    const Case cases[] = {
        { "Preset One.fx", SafeFileName::Encoding::plain, "Preset One.fx" },
        { "../../etc/passwd", SafeFileName::Encoding::plain, "passwd" },
        { "..\\..\\evil.fx", SafeFileName::Encoding::plain, "evil.fx" },
        { "/absolute/name.fx", SafeFileName::Encoding::plain, "name.fx" },
        { "a:b*c?.fx", SafeFileName::Encoding::plain, "abc.fx" },
        { "..", SafeFileName::Encoding::plain, nullptr },
        { ".", SafeFileName::Encoding::plain, nullptr },
        { "", SafeFileName::Encoding::plain, nullptr },
        { "dir/", SafeFileName::Encoding::plain, nullptr },
        { "%2E%2E", SafeFileName::Encoding::urlEncoded, nullptr },
        { "%2E%2E%2Fsecret", SafeFileName::Encoding::urlEncoded, "secret" },
        { "My+Clip%20One.wav", SafeFileName::Encoding::urlEncoded, "My Clip One.wav" },
        { "50%25.fx", SafeFileName::Encoding::plain, "50%25.fx" },
        { "~", SafeFileName::Encoding::plain, nullptr },
        { "%C0%AE%C0%AE", SafeFileName::Encoding::urlEncoded, nullptr },
        { "%FF%FE.exe", SafeFileName::Encoding::urlEncoded, nullptr },
        { "Setup%C0", SafeFileName::Encoding::urlEncoded, nullptr },
        { "Setup%00.exe", SafeFileName::Encoding::urlEncoded, nullptr },
        { "100%", SafeFileName::Encoding::urlEncoded, "100%" },

        // A name's own bytes that are no UTF-8: the text made of them holds U+FFFD in their
        // place, a name like any other; escapes that decode to such bytes are refused. And names
        // that only their cleaning would make hidden.
        { "\xff\xfe.fx", SafeFileName::Encoding::plain, "\xef\xbf\xbd\xef\xbf\xbd.fx" },
        { "Lead\xc3", SafeFileName::Encoding::plain, "Lead\xef\xbf\xbd" },
        { "a%C0%AFb.fx", SafeFileName::Encoding::urlEncoded, nullptr },
        { "\xed\xa0\x80.fx", SafeFileName::Encoding::plain, "\xef\xbf\xbd.fx" },
        { "\xf4\x90\x80\x80.fx", SafeFileName::Encoding::plain, "\xef\xbf\xbd.fx" },
        { "\xff\xfe%41.fx", SafeFileName::Encoding::urlEncoded, "\xef\xbf\xbd\xef\xbf\xbd" "A.fx" },
        { "a\xc0\xaf" "b.fx", SafeFileName::Encoding::plain, "a\xef\xbf\xbd" "b.fx" },
        { "Lax 10 \x80 sale and then a much longer tail than the room a text of it was given.fx", SafeFileName::Encoding::plain,
          "Lax 10 \xef\xbf\xbd sale and then a much longer tail than the room a text of it was given.fx" },
        { "*.fx", SafeFileName::Encoding::plain, nullptr },
        { "?:.fx", SafeFileName::Encoding::plain, nullptr },
        { "%2A.fx", SafeFileName::Encoding::urlEncoded, nullptr },
        { ".hidden.fx", SafeFileName::Encoding::plain, ".hidden.fx" },
        { "Caf\xc3\xa9.fx", SafeFileName::Encoding::plain, "Caf\xc3\xa9.fx" },
        { "Bad\nName.fx", SafeFileName::Encoding::plain, nullptr },
        { "Bad%0AName.fx", SafeFileName::Encoding::urlEncoded, nullptr },
        { "Tab\tName.fx", SafeFileName::Encoding::plain, nullptr },
        { "\x1b[31mRed.fx", SafeFileName::Encoding::plain, nullptr },
        { "Del\x7f.fx", SafeFileName::Encoding::plain, nullptr },
        { "dir\r/x.fx", SafeFileName::Encoding::plain, nullptr },

        // Direction marks, which right-to-left writers type, are kept; the embeddings,
        // overrides and isolates that turn a name around are not.
        { "\xd7\xa9\xd7\x99\xd7\xa8\xe2\x80\x8f 2.fx", SafeFileName::Encoding::plain, "\xd7\xa9\xd7\x99\xd7\xa8\xe2\x80\x8f 2.fx" },
        { "Lead\xe2\x80\x8e.fx", SafeFileName::Encoding::plain, "Lead\xe2\x80\x8e.fx" },
        { "\xd9\x84\xd8\xad\xd9\x86\xd8\x9c 3.fx", SafeFileName::Encoding::plain, "\xd9\x84\xd8\xad\xd9\x86\xd8\x9c 3.fx" },
        { "Lead%E2%80%8F.fx", SafeFileName::Encoding::urlEncoded, "Lead\xe2\x80\x8f.fx" },
        { "Setup\xe2\x80\xae" "exe.fx", SafeFileName::Encoding::plain, nullptr },
        { "Setup\xe2\x80\xaa" "A.fx", SafeFileName::Encoding::plain, nullptr },
        { "Setup\xe2\x80\xac" "A.fx", SafeFileName::Encoding::plain, nullptr },
        { "Setup\xe2\x81\xa7" "A.fx", SafeFileName::Encoding::plain, nullptr },
        { "Setup\xe2\x81\xa9" "A.fx", SafeFileName::Encoding::plain, nullptr },
        { "Setup%E2%80%AEexe.fx", SafeFileName::Encoding::urlEncoded, nullptr },
        { "Next\xc2\x85Line.fx", SafeFileName::Encoding::plain, nullptr },
    };

    for (const auto& c : cases)
    {
        // The name's bytes as they are, as a juce::String is made of them.
        const auto file = SafeFileName::inside (folder, juce::String (juce::CharPointer_UTF8 (c.name)), c.encoding);

        // The empty File is what inside returns for every refused name, so equality with it is the
        // whole check.
        if (c.expected == nullptr)
        {
            EXPECT_EQ (file, juce::File()) << c.name;
        }
        else
        {
            // Comparing full path names checks the exact name, and isAChildOf separately checks
            // that the result lies under the folder rather than at it or above it.
            EXPECT_EQ (file.getFullPathName(), folder.getChildFile (juce::String::fromUTF8 (c.expected)).getFullPathName()) << c.name;
            EXPECT_TRUE (file.isAChildOf (folder)) << c.name;
        }
    }
}

TEST (SafeFileName, relativePathsKeepTheirFoldersButNeverLeaveTheTop)
{
    // Backslashes count as separators and repeated separators collapse, so "//media//art.png"
    // becomes "media/art.png". Any part that would climb out, including one that does so only
    // after its escapes are decoded, refuses the whole path instead of being dropped. So does a
    // trailing separator, which leaves the last part empty.
    const std::pair<const char*, const char*> cases[] = {
        { "media/images/art.png", "media/images/art.png" },
        { "media\\images\\art.png", "media/images/art.png" },
        { "//media//art.png", "media/art.png" },
        { "media/%2E%2E/%2E%2E/art.png", nullptr },
        { "media/../../art.png", nullptr },
        { "media/images/", nullptr },
        { "", nullptr },
        { "~/art.png", nullptr },
        { "media/a%20b.png", "media/a b.png" },
        { "media/\xff\xfe.png", "media/\xef\xbf\xbd\xef\xbf\xbd.png" },
        { "media\xc3/art.png", "media\xef\xbf\xbd/art.png" },
        { "media/%FF%FE.png", nullptr },
        { "media/*.png", nullptr },
    };

    for (auto [path, expected] : cases)
    {
        // Every row is decoded as URL text, which is why "%20" turns into a space and why escapes
        // decoding to bytes that are not UTF-8 are refused, while the same kind of raw bytes
        // merely become replacement characters.
        const auto file = SafeFileName::pathInside (folder, juce::String (juce::CharPointer_UTF8 (path)), SafeFileName::Encoding::urlEncoded);

        if (expected == nullptr)
            EXPECT_EQ (file, juce::File()) << path;
        else
            EXPECT_EQ (file, folder.getChildFile (juce::String::fromUTF8 (expected))) << path;
    }
}

TEST (SafeFileName, aNameThatBeginsWithATildeNamesNoHomeFolder)
{
    // JUCE reads "~name" as a user's home folder, and for a long name of a user that does not
    // exist its child check never ends. Such a part is refused wherever it stands.
    const auto longName = "~" + juce::String::repeatedString ("a", 300);

    struct Case
    {
        juce::String name;
        const char* inside;     // what a single name becomes; nullptr = refused
        const char* pathInside; // what a relative path becomes; nullptr = refused
    };

    // The two functions differ on tilde parts inside a path. inside keeps only the last part, so
    // "~root/.profile" still yields ".profile", but pathInside refuses it because one of its parts
    // begins with a tilde. A tilde that does not begin a part, as in "a~c" or "b~", is kept by
    // both.
    const Case cases[] {
        { "~", nullptr, nullptr },
        { "~root", nullptr, nullptr },
        { "~root/.profile", ".profile", nullptr },
        { "~/x", "x", nullptr },
        { longName, nullptr, nullptr },
        { longName + ".fx", nullptr, nullptr },
        { "Presets/VWPadmira/" + longName + ".fx", nullptr, nullptr },
        { "~~", nullptr, nullptr },
        { "a/~c", nullptr, nullptr },
        { "a\\~c", nullptr, nullptr },
        { "a/~c/d", "d", nullptr },
        { "a~c", "a~c", "a~c" },
        { "a/b~", "b~", "a/b~" },
    };

    for (const auto& c : cases)
    {
        for (const auto encoding : { SafeFileName::Encoding::plain, SafeFileName::Encoding::urlEncoded })
        {
            // Each case runs twice. In the encoded run every tilde becomes "%7E", so a tilde that
            // appears only after decoding must be refused just like a literal one.
            const auto name = encoding == SafeFileName::Encoding::plain ? c.name : c.name.replace ("~", "%7E");
            const auto single = SafeFileName::inside (folder, name, encoding);
            const auto path = SafeFileName::pathInside (folder, name, encoding);

            EXPECT_EQ (single, c.inside != nullptr ? folder.getChildFile (c.inside) : juce::File()) << name;
            EXPECT_EQ (path, c.pathInside != nullptr ? folder.getChildFile (c.pathInside) : juce::File()) << name;
        }

        // This runs once per case on the raw name; whatever legalComponent does with a leading
        // tilde, its result must not start with one.
        EXPECT_FALSE (SafeFileName::legalComponent (c.name).startsWithChar ('~')) << c.name;
    }
}

// A FakeSystemClock makes SystemClock::current() report its own time from construction until
// destruction, and set changes that time at once.
TEST (SystemClock, AFakeClockIsCurrentUntilItEnds)
{
    {
        FakeSystemClock clock (1234);
        EXPECT_EQ (SystemClock::current().millisecondsSinceStart(), 1234u);
        clock.set (5678);
        EXPECT_EQ (SystemClock::current().millisecondsSinceStart(), 5678u);
    }

    // The real clock is read second: read first, it may be a millisecond behind.
    const auto current = SystemClock::current().millisecondsSinceStart();
    // The two readings are unsigned, so the order matters. With the counter read after current,
    // the difference is zero or more; had it been read first and come out one behind, the
    // subtraction would wrap to a huge value and fail the bound.
    EXPECT_LE (juce::Time::getMillisecondCounter() - current, 1000u);
}
