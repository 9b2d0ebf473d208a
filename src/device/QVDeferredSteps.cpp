// SPDX-License-Identifier: GPL-3.0-or-later
// Device work that the connect sequence and the command table call but that is not
// built yet: the patch, effect and listener replies, the effect list, the emulation
// and the firmware update. Each stays a minimal, harmless step until its own file
// replaces it here.
#include "device/QV.h"

#include <future>

bool QV::handleListenerCommand(Command&, bool)
{
    return false;
}

bool QV::handleEffectCommand(Command&, bool)
{
    return false;
}

void QV::readEffectList(bool /*lockPedalUi*/) {}

bool QV::updateFirmware()
{
    // Without an update the pedal cannot be brought up to date; the caller fails the
    // connect instead of leaving it half done.
    return false;
}

void QV::startEmulationChange(int /*targetModelId*/, bool /*backup*/) {}

std::future<bool> QV::startEmulatableModelFetch()
{
    std::promise<bool> nothing;
    nothing.set_value(false);
    return nothing.get_future();
}

EmulatableModel* QV::findEmulatableModel(int /*modelId*/)
{
    return nullptr;
}

std::string QV::getIdentityFileName(EmulatableModel& /*model*/)
{
    return {};
}

KdlModel* QV::findModelListEntry()
{
    return nullptr;
}

EffectCollection* QV::findModelListEffects()
{
    return nullptr;
}
