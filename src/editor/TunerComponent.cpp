// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TunerComponent.h"

TunerComponent::TunerComponent() {}
TunerComponent::~TunerComponent() {}
void TunerComponent::deviceModeChanged(int) {}
int TunerComponent::tunerType()
{
    return 0;
}
int TunerComponent::calibration()
{
    return 0;
}
int TunerComponent::flat()
{
    return 0;
}
