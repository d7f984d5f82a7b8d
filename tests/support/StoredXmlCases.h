#pragma once

// Stored documents shared by the host state, user preset and VST3 boundary tests: attributes
// that JUCE's ValueTree would read as binary properties ("base64:" names, whose value it decodes
// as a byte count, a dot and base64 digits, allocating the count first), the look-alikes that
// must still load, and the inputs kept in the fuzz targets' regression corpus.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorltest
{

struct StoredXmlCase
{
    std::string name;
    std::string text; // a PARAMS document that sets "mix" to 40
};

// Every binary-property attribute on every kind of element a stored document holds.
inline std::vector<StoredXmlCase> binaryPropertyDocuments()
{
    // "@" marks where the attribute goes.
    const struct { const char* name; const char* document; } positions[] = {
        { "Root", "<PARAMS @ presetName=\"Stored\"><PARAM id=\"mix\" value=\"40\"/><EXTRA/><VARY/></PARAMS>" },
        { "Parameter", "<PARAMS><PARAM id=\"mix\" value=\"40\" @/><EXTRA/><VARY/></PARAMS>" },
        { "Extra", "<PARAMS><PARAM id=\"mix\" value=\"40\"/><EXTRA @/><VARY/></PARAMS>" },
        { "Vary", "<PARAMS><PARAM id=\"mix\" value=\"40\"/><EXTRA/><VARY midWid=\"0.2\" @/></PARAMS>" },
        { "BelowExtra", "<PARAMS><PARAM id=\"mix\" value=\"40\"/><EXTRA><data a=\"1\"/><data @/></EXTRA><VARY/></PARAMS>" },
        { "OtherChild", "<PARAMS><PARAM id=\"mix\" value=\"40\"/><other @/></PARAMS>" },
    };

    const struct { const char* name; const char* attribute; } attributes[] = {
        { "NegativeCount", "base64:value=\"-160.0\"" },
        { "MinusOne", "base64:value=\"-1.AAAA\"" },
        { "ZeroCount", "base64:value=\"0.\"" },
        { "ZeroCountWithDigits", "base64:value=\"0.QUJD\"" },
        { "HugeCount", "base64:value=\"2000000000.x\"" },
        { "CountBeyondInt", "base64:value=\"99999999999999999999.QUJD\"" },
        { "NoDot", "base64:value=\"12\"" },
        { "EmptyValue", "base64:value=\"\"" },
        { "MalformedDigits", "base64:value=\"4.%%%%\"" },
        { "WellFormed", "base64:value=\"3.QUJD\"" },
        { "EmptyName", "base64:=\"-160.0\"" },
        { "NamedId", "base64:id=\"-160.0\"" },
    };

    std::vector<StoredXmlCase> cases;
    for (const auto& position : positions)
        for (const auto& attribute : attributes)
            cases.push_back ({ std::string (position.name) + attribute.name,
                               juce::String (position.document).replace ("@", attribute.attribute).toStdString() });
    return cases;
}

// Documents that only look like they hold binary properties: they load.
inline std::vector<StoredXmlCase> binaryPropertyLookalikes()
{
    return {
        { "PrefixInAValue", "<PARAMS presetName=\"base64:-160.0\"><PARAM id=\"mix\" value=\"40\"/><VARY/></PARAMS>" },
        { "PrefixInsideAName", "<PARAMS><PARAM id=\"mix\" value=\"40\" x.base64:value=\"-160.0\"/></PARAMS>" },
        { "PrefixInOtherCase", "<PARAMS><PARAM id=\"mix\" value=\"40\" BASE64:value=\"-160.0\"/></PARAMS>" },
        { "PrefixInAComment", "<PARAMS><!-- base64:value=\"-160.0\" --><PARAM id=\"mix\" value=\"40\"/></PARAMS>" },
    };
}

// An input kept in a fuzz target's regression corpus (tests/fuzz/regressions/TARGET/NAME); read
// inside a test, which fails when the file is missing.
inline juce::MemoryBlock fuzzRegression (const char* target, const char* name)
{
    juce::MemoryBlock data;
    const auto file = juce::File (VORL_SOURCE_DIR).getChildFile ("tests/fuzz/regressions").getChildFile (target).getChildFile (name);
    if (! file.loadFileAsData (data))
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
    return data;
}

} // namespace vorltest
