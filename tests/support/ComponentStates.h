#pragma once

// Component states as the VST3 wrapper writes them, and forged ones. The wrapper ends the
// processor's state with eight zero bytes, its private data, the private data's 64-bit size
// (little-endian) and the marker "JUCEPrivateData"; a restore takes the size as it stands.

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

namespace vorltest
{

inline constexpr char privateDataMarker[] = "JUCEPrivateData";
inline constexpr size_t privateDataMarkerSize = sizeof (privateDataMarker) - 1;

// The size stored before the marker of a state that ends with the trailer.
inline juce::uint64 storedPrivateDataSize (const juce::MemoryBlock& state)
{
    const auto* end = static_cast<const char*> (state.getData()) + state.getSize() - privateDataMarkerSize;
    return juce::ByteOrder::littleEndianInt64 (end - sizeof (juce::uint64));
}

// The state with another size stored before the marker.
inline juce::MemoryBlock withStoredPrivateDataSize (juce::MemoryBlock state, juce::uint64 size)
{
    auto* end = static_cast<char*> (state.getData()) + state.getSize() - privateDataMarkerSize;
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
    std::memcpy (end - sizeof (juce::uint64), &littleEndian, sizeof (littleEndian));
    return state;
}

// The processor's own state alone, as a state without the trailer reaches the wrapper.
inline juce::MemoryBlock withoutTrailer (const juce::MemoryBlock& state)
{
    const auto trailer = 2 * sizeof (juce::uint64) + (size_t) storedPrivateDataSize (state) + privateDataMarkerSize;
    return { state.getData(), state.getSize() - trailer };
}

// The state with other private data after the processor's own.
inline juce::MemoryBlock withPrivateData (const juce::MemoryBlock& state, const juce::MemoryBlock& privateData)
{
    juce::MemoryOutputStream out;
    out << withoutTrailer (state);
    out.writeInt64 (0);
    out << privateData;
    out.writeInt64 ((juce::int64) privateData.getSize());
    out.write (privateDataMarker, privateDataMarkerSize);
    return out.getMemoryBlock();
}

struct ComponentStateCase
{
    std::string name;
    juce::MemoryBlock state;
};

// States whose trailer does not fit inside the blob, or whose private data is not what the
// wrapper writes (a tree of its own with counts that the few bytes do not hold), made from a
// sound one with the trailer.
inline std::vector<ComponentStateCase> forgedTrailers (const juce::MemoryBlock& sound)
{
    const auto size = (juce::uint64) sound.getSize();
    const auto justTheMarker = [] (const char* prefix, size_t prefixSize)
    {
        juce::MemoryBlock block (prefix, prefixSize);
        block.append (privateDataMarker, privateDataMarkerSize);
        return block;
    };
    const char zeros[8] {};
    const auto privateTree = [] (int numProperties, int numChildren)
    {
        juce::MemoryOutputStream tree;
        tree.writeString (privateDataMarker);
        tree.writeCompressedInt (numProperties);
        tree.writeCompressedInt (numChildren);
        return tree.getMemoryBlock();
    };

    return {
        { "LargestInt32", withStoredPrivateDataSize (sound, 0x7fffffffu) },
        { "BlobSizePlusOne", withStoredPrivateDataSize (sound, size + 1) },
        { "OneByteMoreThanTheBlobHolds", withStoredPrivateDataSize (sound, size - 2 * sizeof (juce::uint64) - privateDataMarkerSize + 1) },
        { "TwoToThe63", withStoredPrivateDataSize (sound, juce::uint64 (1) << 63) },
        { "AllOnes", withStoredPrivateDataSize (sound, ~juce::uint64 (0)) },
        { "NoRoomForTheSize", justTheMarker ("PARAMS", 6) },
        { "NoRoomForTheZerosAheadOfTheData", justTheMarker (zeros, sizeof (zeros)) },
        { "TwoBillionPrivateProperties", withPrivateData (sound, privateTree (0x7fffffff, 0)) },
        { "TwoBillionPrivateChildren", withPrivateData (sound, privateTree (0, 0x7fffffff)) },
    };
}

} // namespace vorltest
