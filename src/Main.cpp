// SPDX-License-Identifier: GPL-3.0-or-later
// The executable: the application object with the editor and library pages, plus the
// simulated pedal when the environment asks for one (QUORVEL_SIMULATED_PEDAL).
#include "app/QuorvelApplication.h"
#include "editor/DeviceSettingsComponent.h"
#include "editor/EditorPageComponent.h"
#include "library/ApplicationUndoManager.h"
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
    void prepareDevice() override
    {
        // The port carries a name of the server's port list and the built-in
        // placeholder, so the device finds it with and without that list.
        const auto model = quorvel::simpedal::simulatedPedalModelFromEnvironment();
        if (!model)
            return;
        const bool emulator = *model == quorvel::simpedal::SimulatedPedal::Model::emulator;
        quorvel::simpedal::startSimulatedPedalFromEnvironment(emulator ? "HVB-8 MIDI (Unknown-test)"
                                                                       : "KEST Pedal MIDI (Unknown-test)");
    }

    QVPageSet makePages() override
    {
        QVPageSet pages;
        pages.effectPage = std::make_unique<EffectPageComponent>();
        auto patchPage = std::make_unique<PatchPageComponent>();
        // The news page imports patch collections into the patch page's pool.
        pages.newsPage = std::make_unique<NewsPageComponent>(&patchPage->getPool());
        pages.patchPage = std::move(patchPage);
        pages.editorPage = std::make_unique<EditorPageComponent>();
        pages.irPage = std::make_unique<IRPageComponent>();
        pages.undoManager = getApplicationUndoManager();
        pages.undo = [] { getApplicationUndoManager()->undo(); };
        pages.makeDeviceSettings = [] { return std::make_unique<DeviceSettingsComponent>(); };
        return pages;
    }
};
} // namespace

START_JUCE_APPLICATION(QuorvelProgram)
