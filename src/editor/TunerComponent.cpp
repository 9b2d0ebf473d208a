// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TunerComponent.h"

#include "app/MessageThreadHandOff.h"
#include "device/QV.h"

TunerComponent::TunerComponent()
{
    prepareForHandOff(*this);
    listening = QV::getInstance().addListener(this);
}

TunerComponent::~TunerComponent()
{
    // Waits for a notification already running on another thread, so none reaches the
    // view once this returns; the hand-off below never waits for the message thread, so
    // that wait cannot stall on this thread.
    if (listening)
        QV::getInstance().removeListener(this);
}

void TunerComponent::deviceModeChanged(int mode)
{
    if (mode != QuorvelDeviceDelegate::tunerData)
        return;
    handOffToMessageThread(this, [](TunerComponent& view) { view.repaint(); });
}

int TunerComponent::tunerType()
{
    return QV::getInstance().getGlobalSetting(13);
}

int TunerComponent::calibration()
{
    return QV::getInstance().getGlobalSetting(12);
}

int TunerComponent::flat()
{
    return QV::getInstance().getGlobalSetting(14);
}
