#include "web/JsonToJuceReader.h"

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
    int depth = 0;
    bool inString = false;

    for (auto* p = jsonText.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (c == '\\')
            {
                if (p[1] == 0)
                    break;

                ++p;
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNesting)
                return false;
        }
        else if (c == ']' || c == '}')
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

        if (auto* elements = member.getArray())
        {
            juce::ValueTree child (name);
            tree.appendChild (child, nullptr);
            addArray (*elements, child);
        }
        else if (member.isObject())
        {
            juce::ValueTree child (name);
            tree.appendChild (child, nullptr);
            addValue (member, child);
        }
        else
        {
            tree.setProperty (name, member, nullptr);
        }
    }
}

void JsonToJuceReader::addArray (const juce::Array<juce::var>& elements, juce::ValueTree& tree)
{
    for (int i = 0; i < elements.size(); ++i)
    {
        const auto& element = elements.getReference (i);

        if (auto* inner = element.getArray())
        {
            juce::ValueTree child (arrayType);
            tree.appendChild (child, nullptr);
            addArray (*inner, child);
        }
        else if (element.isObject())
        {
            juce::ValueTree child (objectType);
            tree.appendChild (child, nullptr);
            addValue (element, child);
        }
        else
        {
            tree.setProperty (indexName (i), element.toString(), nullptr);
        }
    }
}
