// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TunerComponent.h"

/** Stand-in until the colour tuner arrives. */
class ColorTunerComponent : public TunerComponent
{
};
