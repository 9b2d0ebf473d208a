// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/ErrorReporter.h"
#include "devicelink/DebugLog.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Checks how ErrorReporter keeps, returns, clears and logs its texts, and what it does with
// exceptions and copies. LogCapture installs itself as the debug log sink for its lifetime, which
// lets the logging test compare exact lines.
struct LogCapture
{
    LogCapture()
    {
        // The sink holds this, so the object must stay where it is while installed.
        quorvel::setDebugLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // Runs before lines is destroyed, so no later log call can write into a dead vector.
    ~LogCapture() { quorvel::setDebugLogSink({}); }
    std::vector<std::string> lines;
};
} // namespace

TEST(ErrorReporter, KeepsTextsOldestFirstAndClears)
{
    ErrorReporter reporter;
    EXPECT_EQ(reporter.getLastError(), "-");
    reporter.reportError("first");
    reporter.reportError("second");
    EXPECT_EQ(reporter.getLastError(), "second");

    // The stale entry shows that getErrors replaces the vector's contents instead of appending.
    std::vector<std::string> out{"stale"};
    reporter.getErrors(out);
    EXPECT_EQ(out, (std::vector<std::string>{"first", "second"}));

    reporter.clearErrors();
    reporter.getErrors(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(reporter.getLastError(), "-");
}

TEST(ErrorReporter, ReportsStandardExceptionsOnly)
{
    ErrorReporter reporter;
    reporter.reportException(nullptr);
    EXPECT_EQ(reporter.getLastError(), "-");

    reporter.reportException(std::make_exception_ptr(std::runtime_error("port gone")));
    EXPECT_EQ(reporter.getLastError(), "port gone");

    // An int is not a std::exception, so it passes through to the caller and adds nothing: "port
    // gone" remains the single entry.
    EXPECT_THROW(reporter.reportException(std::make_exception_ptr(42)), int);
    std::vector<std::string> out;
    reporter.getErrors(out);
    EXPECT_EQ(out.size(), 1u);
}

TEST(ErrorReporter, LogsListUnderComponentName)
{
    ErrorReporter reporter;
    {
        LogCapture log;
        reporter.logErrors("Midi Manager");
        EXPECT_EQ(log.lines, (std::vector<std::string>{"Midi Manager: no errors"}));
    }
    reporter.reportError("a");
    reporter.reportError("b");
    LogCapture log;
    reporter.logErrors("Command Manager");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Command Manager errors:", "\t0: a", "\t1: b"}));
}

TEST(ErrorReporter, CopyStartsWithEmptyList)
{
    ErrorReporter original;
    original.reportError("only mine");
    // Copying leaves the texts behind, and the original keeps its own.
    ErrorReporter copy(original);
    EXPECT_EQ(copy.getLastError(), "-");
    EXPECT_EQ(original.getLastError(), "only mine");
}
