// SPDX-License-Identifier: GPL-3.0-or-later
// The executable: the application object with the editor and library pages, plus the
// simulated pedal when the environment asks for one (QUORVEL_SIMULATED_PEDAL).
#include "app/QuorvelApplication.h"
#include "editor/EditorPageComponent.h"
#include "library/EffectPageComponent.h"
#include "library/IRPageComponent.h"
#include "library/NewsPageComponent.h"
#include "library/PatchPageComponent.h"
#include "simpedal/SimulatedPedalEnvironment.h"

namespace
{
class QuorvelProgram : public QuorvelApplication
{
protected:
    void prepareDevice() override { quorvel::simpedal::startSimulatedPedalFromEnvironment(); }

    QVPageSet makePages() override
    {
        QVPageSet pages;
        pages.effectPage = std::make_unique<EffectPageComponent>();
        pages.patchPage = std::make_unique<PatchPageComponent>();
        pages.editorPage = std::make_unique<EditorPageComponent>();
        pages.newsPage = std::make_unique<NewsPageComponent>();
        pages.irPage = std::make_unique<IRPageComponent>();
        return pages;
    }
};
} // namespace

START_JUCE_APPLICATION(QuorvelProgram)
