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
    identifier (its own element, attribute and property names, held as static identifiers where
    they are defined) or that something else holds now is taken as it is, however many outside
    names came before, so the program's own files always read. A new name is taken and held for
    the process's life up to maxNewNames; beyond, it is refused and its entry leaves the pool
    again. Empty names and names longer than maxNameBytes are refused.

    Any thread: one lock, held to look a name up and to enter one.
*/
class OutsideNames
{
public:
    /** New names all outside text may bring: four XML documents at their own bound, far above
        what the program's own files hold together. */
    static constexpr int maxNewNames = 16384;

    /** The longest name taken, in bytes: the program's longest is a few dozen. */
    static constexpr int maxNameBytes = 256;

    /** The identifier of a name (UTF-8 bytes), or none when it is refused. */
    static std::optional<juce::Identifier> take (std::string_view name);

private:
    OutsideNames() = default;
};
