#pragma once

// The modulator preview lives beside the stereo tools.
#include "product/editor/StereoTools.h"
