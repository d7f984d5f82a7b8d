#pragma once

// The product editor's layout description: every section, lane, row and cell of the editor. The
// cells named by parameter IDs ("mix", "output") get their controls from the layout-driven base;
// the product editor fills every other cell under the same name. The description is fixed.

#include "kit/layout/Layout.h"

namespace halvane
{

vx::layout::Spec makeEditorLayout();

} // namespace halvane
