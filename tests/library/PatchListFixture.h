// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LibraryFixture.h"
#include "library/PatchListComponent.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The pedal connected and its patch list shown as the patch page shows it, with the
    pedal's slots as they were before the test. */
class PatchListFixture : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        connectPedal();
        list = std::make_unique<PatchListComponent>(0);
        list->setSize(1000, 800);
        list->rebuildRows();
        original = pedalSlots();
    }

    void TearDown() override
    {
        list.reset();
        LibraryTest::TearDown();
    }

    std::unique_ptr<PatchListComponent> list;
    std::vector<std::vector<uint8_t>> original;
};
