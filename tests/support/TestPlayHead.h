#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace vorltest
{

// A host transport that tests set field by field; an unset field is absent, as with a host that
// does not report it.
struct TestPlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    std::optional<double> bpm;
    std::optional<double> ppq;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

} // namespace vorltest
