#pragma once

namespace tessary
{

// The host transport at one moment.
struct Transport
{
    bool isPlaying = false;
    double ppqPosition = 0.0; // quarter notes; 0 when the host gives none
    double bpm = 120.0;       // clamped to 20..999; 120 when the host gives none
};

} // namespace tessary
