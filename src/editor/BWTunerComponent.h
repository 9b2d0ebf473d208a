// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TunerComponent.h"

/** Stand-in until the black-and-white tuner arrives. */
class BWTunerComponent : public TunerComponent
{
};
