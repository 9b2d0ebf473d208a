// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/ScopedCount.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

TEST(ScopedCount, CountsAJobUntilItEndsEvenWhenItThrows)
{
    std::atomic<int> running{0};
    // The way a background job holds it: made where the job is handed over, released on
    // the job's own thread, which here ends with an exception.
    auto counted = std::make_shared<ScopedCount>(running);
    std::function<void()> job = [counted]() mutable
    {
        const auto release = std::move(counted);
        throw std::runtime_error("job failed");
    };
    counted.reset();
    EXPECT_EQ(running.load(), 1) << "the job counts from the moment it is handed over";

    std::thread worker(
        [&job]
        {
            try
            {
                job();
            }
            catch (const std::runtime_error&)
            {
            }
        });
    worker.join();
    EXPECT_EQ(running.load(), 0);

    {
        ScopedCount first(running), second(running);
        EXPECT_EQ(running.load(), 2);
    }
    EXPECT_EQ(running.load(), 0);
}
