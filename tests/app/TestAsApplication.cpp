// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog windows open inside these tests. The framework installs its X error handlers
// only for an application, so the process is made to count as one before the test
// main brings the framework up.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const bool countsAsApplication = []
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();
} // namespace
