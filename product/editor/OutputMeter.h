#pragma once

// The output meter lives beside the orbit stage.
#include "product/editor/OrbitStage.h"
