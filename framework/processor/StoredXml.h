#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tessary
{

// Stored state as XML elements, read defensively: null for anything that is not a document this
// system could have written in a form JUCE's reader follows safely, or that juce::ValueTree::fromXml
// could not take safely (attributes of binary properties; see StoredXml.cpp).

// A host state blob as juce::AudioProcessor::getXmlFromBinary reads it.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

// A user preset file's document element.
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

} // namespace tessary
