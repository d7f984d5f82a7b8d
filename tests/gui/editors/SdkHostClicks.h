#pragma once

// The product's editor in the SDK host (testhost/SdkHost.h): a host with a fresh instance, where
// the editor's preset bar's next button lies, and a click of the pointer that the host's event
// loop delivers.

#include "framework/editor/EditorBase.h"
#include "support/ImageProbes.h"
#include "product/processor/HalvaneProcessor.h"
#include "testhost/SdkHost.h"
#include "testhost/XScreen.h"

#include <gtest/gtest.h>

#include <memory>

namespace editortest
{

// A host with a fresh instance that has answered the host's first setComponentState, with no
// handler call counted yet.
inline std::unique_ptr<vorlhost::SdkHost> loadSdkHost (const vorlhost::SdkHost::Options& options = {})
{
    juce::String error;
    auto host = vorlhost::SdkHost::load (juce::File (VORL_BUNDLE_PATH), error, options);
    EXPECT_NE (host, nullptr) << error;
    if (host != nullptr)
    {
        host->runEventLoop (30);
        host->clearCalls();
    }
    return host;
}

// The centre of the preset bar's next button in the product editor at its design size, in the
// editor's coordinates (as a view opened by a host shows it); (0, 0) when there is no such editor.
inline juce::Point<int> nextProgramButtonCentre()
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* base = dynamic_cast<tessary::EditorBase*> (editor.get());
    if (base == nullptr)
        return {};
    auto& next = base->getPresetBar().getNextButton();
    return editor->getLocalArea (&next, next.getLocalBounds()).getCentre();
}

// The product editor's design size, as a view opened by a host first shows it.
inline juce::Point<int> designSize()
{
    halvane::HalvaneProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    return editor != nullptr ? juce::Point<int> (editor->getWidth(), editor->getHeight()) : juce::Point<int>();
}

// Whether the editor in the view follows the audio: two pictures of it, each after blocks of
// audio with the host's loop running, differ.
inline bool editorMovesWithAudio (vorlhost::SdkHost& host, vorlhost::XScreen& screen)
{
    const auto area = host.getViewScreenBounds();
    const auto play = [&host]
    {
        for (int i = 0; i < 10; ++i)
        {
            host.processAudio (4);
            host.runEventLoop (40);
        }
    };
    play();
    const auto before = screen.grab (area);
    play();
    return vorltest::countDifferences (before, screen.grab (area)) > 0;
}

// Presses and releases the left button at a screen position, the host's event loop running
// in between and after; false when the pointer cannot be driven.
inline bool clickThroughHost (vorlhost::SdkHost& host, vorlhost::XScreen& screen, juce::Point<int> position)
{
    if (! screen.movePointer (position))
        return false;
    host.runEventLoop (100);
    if (! screen.setButton (1, true))
        return false;
    host.runEventLoop (100);
    const auto released = screen.setButton (1, false);
    host.runEventLoop (400);
    return released;
}

} // namespace editortest
