#pragma once

// Short help texts for parameters, shown by the help bar while the mouse is over a control.
// Rows are grouped by product; a parameter ID finds the row whose key equals it, else the row of
// the longest key (two characters or more) that the ID ends with, so IDs built from parts
// ("loPos" + "Rate") are covered by rows for the parts.

#include <juce_core/juce_core.h>

namespace tessary
{

// The product key under which this product's rows are kept.
inline constexpr const char* helpProductKey = "Halvane";

// The help text for a parameter of a product, or an empty text. Safe from any thread; the table
// is built on the first call and never changes afterwards.
juce::String getHelpText (const juce::String& productKey, const juce::String& parameterId);

} // namespace tessary
