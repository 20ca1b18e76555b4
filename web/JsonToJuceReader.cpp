#include "web/JsonToJuceReader.h"

#include <array>

namespace
{
    const juce::Identifier objectType ("object");
    const juce::Identifier arrayType ("array");

    // Index names "0", "1", ... are looked up in the string pool once, not once per element.
    const juce::Identifier& indexName (int index)
    {
        static const auto names = [] {
            std::vector<juce::Identifier> v;

            for (int i = 0; i < 256; ++i)
                v.emplace_back (juce::String (i));

            return v;
        }();

        if (index < (int) names.size())
            return names[(size_t) index];

        static thread_local juce::Identifier larger;
        larger = juce::Identifier (juce::String (index));
        return larger;
    }
} // namespace

bool JsonToJuceReader::isNestingAcceptable (const juce::String& jsonText)
{
    // Most bytes matter to neither state, so one table look-up per byte decides.
    enum : unsigned char
    {
        plain,
        quote,
        escape,
        open,
        close
    };

    static const auto classes = [] {
        std::array<unsigned char, 256> table {};
        table['"'] = quote;
        table['\\'] = escape;
        table['['] = table['{'] = open;
        table[']'] = table['}'] = close;
        return table;
    }();

    int depth = 0;
    bool inString = false;

    for (auto* p = reinterpret_cast<const unsigned char*> (jsonText.toRawUTF8()); *p != 0; ++p)
    {
        const auto kind = classes[*p];

        if (kind == plain)
            continue;

        if (inString)
        {
            if (kind == escape && p[1] != 0)
                ++p;
            else if (kind == quote)
                inString = false;
        }
        else if (kind == quote)
        {
            inString = true;
        }
        else if (kind == open)
        {
            if (++depth > maxNesting)
                return false;
        }
        else if (kind == close)
        {
            --depth;
        }
    }

    return true;
}

bool JsonToJuceReader::parse (const juce::String& jsonText, juce::ValueTree tree)
{
    target = tree;

    if (! isNestingAcceptable (jsonText))
        return false;

    juce::var result;

    if (juce::JSON::parse (jsonText, result).failed())
        return false;

    parsed = result;
    addValue (parsed, target);
    return true;
}

// A child is filled before it is attached, so its property changes have no parents to notify.
void JsonToJuceReader::addValue (const juce::var& value, juce::ValueTree& tree)
{
    if (auto* elements = value.getArray())
    {
        addArray (*elements, tree);
        return;
    }

    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return;

    const auto& members = object->getProperties();

    for (int i = members.size(); --i >= 0;)
    {
        const auto& name = members.getName (i);
        const auto& member = *members.getVarPointerAt (i);

        if (member.isObject()) // arrays count as objects too
            addChild (member, name, tree);
        else
            tree.setProperty (name, member, nullptr);
    }
}

void JsonToJuceReader::addChild (const juce::var& value, const juce::Identifier& type, juce::ValueTree& tree)
{
    juce::ValueTree child (type);
    addValue (value, child);
    tree.appendChild (child, nullptr);
}

void JsonToJuceReader::addArray (const juce::Array<juce::var>& elements, juce::ValueTree& tree)
{
    for (int i = 0; i < elements.size(); ++i)
    {
        const auto& element = elements.getReference (i);

        if (element.isArray())
            addChild (element, arrayType, tree);
        else if (element.isObject())
            addChild (element, objectType, tree);
        else
            tree.setProperty (indexName (i), element.toString(), nullptr);
    }
}
