// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppCommandManager.h"

#include <memory>

namespace
{
// Both public functions reach the manager through this one function-local static, so deleting it
// only empties the holder, which the next get finds null and fills again.
std::unique_ptr<juce::ApplicationCommandManager>& commandManagerHolder()
{
    static std::unique_ptr<juce::ApplicationCommandManager> holder;
    return holder;
}
} // namespace

juce::ApplicationCommandManager& getApplicationCommandManager()
{
    auto& holder = commandManagerHolder();
    if (holder == nullptr)
        holder = std::make_unique<juce::ApplicationCommandManager>();
    return *holder;
}

void deleteApplicationCommandManager()
{
    commandManagerHolder().reset();
}
