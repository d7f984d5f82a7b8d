#pragma once

// Shared by the fuzz targets: one-time setup, a prepared processor in a fresh state for every
// input, the work that follows a load (messages, a block; for some inputs undo, redo, save and
// restore) with the checks that every parameter stays inside its range and the output finite,
// and the seed corpus made from real states.

#include "product/processor/HalvaneProcessor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vorlfuzz
{

// JUCE's message manager on this thread and HOME in a temporary folder of this process's own
// (so that the user preset folder is a scratch folder). Safe to call more than once.
void initialise();

// A prepared processor that inputs load into, of one of two kinds.
//
// Most inputs are cheap: offered once to the `quick` rig and checked. One that is not accepted
// must leave the processor exactly as it was. An accepted one replaces everything the checks
// look at (a restore: tree, parameters, program, name, Random amount, Vary and the undo history;
// a user preset: every parameter, Vary and the name), so it needs no fresh processor before it,
// and it is followed by one block. The quick rig's undo history is kept full, so that a load's
// undo entries replace older ones instead of adding memory (which the fuzzer would take for a
// possible leak and look into at length).
//
// A thorough input (one in `thoroughEvery`, chosen by its bytes) goes to the `thorough` rig,
// which starts every input from a fresh instance's state, since its undo goes back to what was
// there before. An accepted one is followed by undo, redo, save, parse, the restore of what was
// saved, and a block after each, checked after every step; the save must hold every parameter's
// value, and its restore must give back what the input restored (parameters, Vary, program,
// name, Random amount) and save the same bytes again. Then the restore of a fresh blob brings
// the fresh state back for the next one.
class Rig
{
public:
    enum class Kind { quick, thorough };
    explicit Rig (Kind);

    // The processor, ready for the next input.
    halvane::HalvaneProcessor& begin();

    // After the input was offered: the messages it posted, the checks, and the work above.
    void afterInput (bool accepted);

    // Aborts with a report when a parameter, its raw or effective value, a Vary range, the Vary
    // rate, the Random amount or the program is outside its range or not a number.
    void check (const char* stage);

    halvane::HalvaneProcessor processor;

private:
    void processOneBlock (const char* stage);
    void bringBackFreshState();

    const Kind kind;
    juce::MemoryBlock freshState;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<std::atomic<float>*> raw, effective;
    juce::AudioBuffer<float> buffer { 2, 256 };

    // What an input that is not accepted must leave as it is.
    struct Before
    {
        std::vector<float> values, varyRanges;
        int varyRate = 0, program = 0;
        size_t undoEntries = 0;
        juce::String name;
        float randomAmount = 0;
    } before;
};

// Whether an input is a thorough one: one input in `every`, chosen by its bytes, so that running
// a saved input alone repeats exactly what the fuzzing run did with it.
bool isThoroughInput (const uint8_t* data, size_t size, unsigned every);
constexpr unsigned thoroughEvery = 16;

// The two rigs of a fuzz target, and the one that an input goes to.
struct Rigs
{
    Rig quick { Rig::Kind::quick }, thorough { Rig::Kind::thorough };

    Rig& forInput (const uint8_t* data, size_t size)
    {
        return isThoroughInput (data, size, thoroughEvery) ? thorough : quick;
    }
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
