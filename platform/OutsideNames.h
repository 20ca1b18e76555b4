#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

/** The one rule for the names that outside text (XML documents, web replies) turns into
    identifiers, and so into entries of JUCE's global string pool. The pool keeps an entry while
    anything holds it, and entering one is linear in the pool's size under the pool's one lock,
    which every thread's identifiers take: unbounded, files and replies of names of their own
    make a scan take minutes and the message thread wait seconds for an identifier.

    A name counts only when it is new to the pool: a name the program itself holds as an
    identifier (its own element, attribute and property names, and the framework's names in the
    files it writes through the framework, held as static identifiers where they are written) or
    that something else holds now is taken as it is, however many outside names came before, so
    the program's own files always read. A new name is taken and held while anything else holds
    it. The bound is on the new names held at once (maxNewNames): which are held is seen only by
    looking at them all, so they are looked at once as many new names have been taken since the
    last look as it found held (and before a document or reply, once a thousand came since), and
    at the bound; what nothing holds any more is let go then, and the pool collects once as much
    has been let go as is held. Below the bound no new name is left out. At the bound, with
    every name held, a new name is left out: what it names is no part of what the program
    reads, so the document or reply is read without it; within one document or reply the names
    held are looked at once at the bound. A name left out makes no entry in the pool: whether
    something holds it is asked of the pool without entering it.
    Empty names, names longer than maxNameBytes and names that are no UTF-8 are refused.

    Any thread: one lock, held to look a name up, to enter one and to look at the names held.
*/
class OutsideNames
{
public:
    /** New names that outside text may have held at once: four XML documents at their own
        bound, far above what the program's own files hold together. */
    static constexpr int maxNewNames = 16384;

    /** The longest name taken, in bytes: the program's longest is a few dozen. */
    static constexpr int maxNameBytes = 256;

    enum class Verdict
    {
        taken,   // the identifier is the name's
        leftOut, // new, past the bound: what it names is left out
        refused  // no name at all: the text it came in is refused
    };

    struct Name
    {
        Verdict verdict;
        juce::Identifier identifier; // when taken
    };

    /** What becomes of a name (UTF-8 bytes). */
    static Name take (std::string_view name);

    /** A reader calls it before it takes a document's or reply's names: the names held are
        looked at anew when it asks for one at the bound, and now when a look is due, so that
        what was let go since the last document is never judged as held. */
    static void letGoOfUnused();

private:
    OutsideNames() = default;
};
