// SPDX-License-Identifier: GPL-3.0-or-later
// Components that device and server threads hand work to make their weak-reference
// master on the message thread, in their constructor: a hand-off from another thread then
// only copies it. The framework makes the master lazily and without a lock, so a first
// safe pointer made on a notifying thread would race with the message thread's own.
#include "ContainerFixture.h"

#include "app/NavBarComponent.h"
#include "app/QVUpdaterProgressComponent.h"

#include <cstdlib>
#include <new>
#include <thread>

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocations = 0;

/** How many heap blocks making the first safe pointer to the component on another
    thread takes: none once the master exists. */
int allocationsOfSafePointerOnAnotherThread(juce::Component& component)
{
    int counted = -1;
    std::thread other(
        [&]
        {
            allocations = 0;
            countingAllocations = true;
            {
                juce::Component::SafePointer<juce::Component> pointer(&component);
                juce::ignoreUnused(pointer);
            }
            countingAllocations = false;
            counted = allocations;
        });
    other.join();
    return counted;
}
} // namespace

void* operator new(std::size_t size)
{
    if (countingAllocations)
        ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

TEST(HandOffPreparation, TheCounterSeesAFirstSafePointer)
{
    juce::Component plain;
    EXPECT_GT(allocationsOfSafePointerOnAnotherThread(plain), 0);
}

TEST(HandOffPreparation, BarAndFirmwareDialogMadeTheirMaster)
{
    NavBarComponent bar;
    EXPECT_EQ(allocationsOfSafePointerOnAnotherThread(bar), 0);
    bar.releaseListeners();

    QVUpdaterProgressComponent dialog;
    EXPECT_EQ(allocationsOfSafePointerOnAnotherThread(dialog), 0);
}

TEST_F(ContainerTest, PageContainerMadeItsMaster)
{
    makeContainer();
    EXPECT_EQ(allocationsOfSafePointerOnAnotherThread(*content), 0);
}
