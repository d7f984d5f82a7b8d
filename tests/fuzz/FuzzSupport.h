#pragma once

// Shared by the fuzz targets: one-time setup, a fresh prepared processor per input, the work
// that follows every load (messages, a block, save, restore, undo, redo) with the checks that
// every parameter stays inside its range, and the seed corpus made from real states.

#include "product/processor/HalvaneProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace vorlfuzz
{

// JUCE's message manager on this thread and HOME in a temporary folder (so that the user preset
// folder is a scratch folder). Safe to call more than once.
void initialise();

// One prepared processor per run, brought back to a fresh instance's state before each input
// (the restore of a fresh blob: parameters, Vary, program, name, Random amount, undo history),
// so that an input's effect does not depend on the inputs before it.
class Rig
{
public:
    Rig();

    // The processor in a fresh instance's state.
    halvane::HalvaneProcessor& reset();

    // Aborts with a report when a parameter, its raw or effective value, a Vary range, the Vary
    // rate, the Random amount or the program is outside its range or not a number.
    void check (const char* stage);

    // After a load: pending messages, one block, save, restore of what was saved, undo and
    // redo, another block, checking the processor after each step.
    void exercise();

    halvane::HalvaneProcessor processor;

private:
    juce::MemoryBlock freshState;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<std::atomic<float>*> raw, effective;
    juce::AudioBuffer<float> buffer { 2, 256 };
};

// Runs the messages already posted (restore continuations, change messages) without waiting.
void runPendingMessages();

// Host state blobs and preset file texts made from real states: a fresh instance, every
// program with Vary ranges, seeded Randomise, and the variants that readers must accept.
std::vector<juce::MemoryBlock> hostStateSeeds();
std::vector<juce::MemoryBlock> presetFileSeeds();

// Handles "--make-seeds=DIR": writes the seeds into DIR and returns true (the caller exits).
bool makeSeedsIfAsked (int argc, char** argv, const std::function<std::vector<juce::MemoryBlock>()>& seeds);

// The preset file that the preset fuzz target writes each input to.
juce::File scratchPresetFile();

} // namespace vorlfuzz
