/*
 * Holds a fixed table of parameter help texts grouped by product key, built once on first use, and
 * looks a parameter ID up in it, first by exact key and then by the longest key the ID ends with.
 */
#include "framework/editor/HelpTexts.h"

#include <map>

namespace tessary
{

namespace
{
// juce::String's ordering compares code points, which is the byte order of the UTF-8 keys.
using Rows = std::map<juce::String, juce::String>;
using Table = std::map<juce::String, Rows>;

struct Row
{
    const char* key;
    const char* text;
};

// Converts each UTF-8 pair to juce::String; if a key appears twice, emplace keeps the first row
// and drops the later one.
Rows makeRows (std::initializer_list<Row> rows)
{
    Rows result;
    for (const auto& row : rows)
        result.emplace (juce::String::fromUTF8 (row.key), juce::String::fromUTF8 (row.text));
    return result;
}

Table makeTable()
{
    Table table;
    table.emplace (helpProductKey, makeRows ({
        { "xLow",   "Crossover between the low and mid bands" },
        { "xHigh",  "Crossover between the mid and high bands" },
        { "Pos",    "Stereo position of this band" },
        { "Wid",    "Stereo width of this band" },
        { "Vol",    "Volume of this band" },
        { "Solo",   "Listen to this band only" },
        { "Mute",   "Silence this band" },
        { "Byp",    "Pass this band through unprocessed" },
        { "Rate",   "Speed of the modulator" },
        { "Depth",  "Amount of modulation" },
        { "Phase",  "Starting point of the modulator cycle" },
        { "Att",    "How fast the modulator follows a rising input" },
        { "Rel",    "How fast the modulator follows a falling input" },
        { "Shape",  "Waveform of the modulator" },
        { "Sync",   "Lock the modulator to the host tempo" },
        { "mix",    "Balance between the dry and processed signal" },
        { "output", "Output level" },
    }));
    return table;
}

const Table& table()
{
    // A function-local static is initialised once, thread-safely, on the first call, and is only
    // read afterwards.
    static const Table instance = makeTable();
    return instance;
}
} // namespace

juce::String getHelpText (const juce::String& productKey, const juce::String& parameterId)
{
    const auto& groups = table();
    const auto group = groups.find (productKey);
    if (group == groups.end())
        return {};

    const auto& rows = group->second;
    if (const auto exact = rows.find (parameterId); exact != rows.end())
        return exact->second;

    // With no exact row, each key of two or more characters that ends the ID competes, and the
    // longest wins. For example, "loPosRate" ends with "Rate" but not with "Pos", so it gets the
    // modulator speed text. The comparison is case-sensitive, and with no match the empty bestText
    // is returned.
    int bestLength = 0;
    juce::String bestText;
    for (const auto& [key, text] : rows)
    {
        const int length = key.length();
        if (length >= 2 && length > bestLength && parameterId.endsWith (key))
        {
            bestLength = length;
            bestText = text;
        }
    }
    return bestText;
}

} // namespace tessary
