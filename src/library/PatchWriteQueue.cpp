// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchWriteQueue.h"

#include "device/QV.h"

PatchWriteQueue& PatchWriteQueue::getInstance()
{
    // The device first: it must outlive the jobs that use it.
    static QV& device = QV::getInstance();
    static PatchWriteQueue queue;
    (void)device;
    return queue;
}
