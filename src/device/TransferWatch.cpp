// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/TransferWatch.h"

#include "device/KestDevice.h"
#include "devicelink/Timing.h"

namespace
{
// Runs a second thread beside a blocking transfer: slice by slice it looks at the ports, then at
// the probe's count, and on the first failure it records the finding, ends the current command and
// exits. The fields finished, finding and pedalGone are shared under one mutex, which is released
// while the device and the probes are called. The destructor joins the thread, so the device and
// whatever the probes refer to must outlive the watch.
constexpr int watchSliceMs = 250;
}

// The thread is the last member declared, so everything watch() reads is already built when it
// starts.
TransferWatch::TransferWatch(KestDevice& deviceToWatch, std::function<int()> progressProbe, int noProgress,
                             std::function<bool()> closingProbe, int closingLimitMs)
    : device(deviceToWatch), progress(std::move(progressProbe)), noProgressMs(noProgress),
      closing(std::move(closingProbe)), closingMs(closingLimitMs), thread([this] { watch(); })
{
}

TransferWatch::~TransferWatch()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
    }
    wake.notify_all();
    thread.join();
}

std::string TransferWatch::getFinding()
{
    std::lock_guard<std::mutex> guard(lock);
    return finding;
}

bool TransferWatch::foundPedalGone()
{
    std::lock_guard<std::mutex> guard(lock);
    return pedalGone;
}

void TransferWatch::watch()
{
    const auto slice = std::chrono::milliseconds(quorvel::scaledMs(watchSliceMs));
    const auto allowed = std::chrono::milliseconds(quorvel::scaledMs(noProgressMs));
    const auto allowedToClose = std::chrono::milliseconds(quorvel::scaledMs(closingMs));
    int steps = progress ? progress() : 0;
    auto lastStep = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(lock);
    while (!finished)
    {
        wake.wait_for(guard, slice, [this] { return finished; });
        if (finished)
            break;
        guard.unlock();
        std::string found;
        bool stalled = false;
        const bool gone = device.arePedalPortsGone();
        if (gone)
            found = "the pedal was disconnected";
        else if (progress)
        {
            const int now = progress();
            if (now != steps)
            {
                steps = now;
                lastStep = std::chrono::steady_clock::now();
            }
            else
            {
                const bool inClose = closing && closing();
                // Both limits count from the last change of the probe's value. With a limit of
                // 1000 ms and 250 ms slices, a stuck count is reported at about the fourth look.
                if (std::chrono::steady_clock::now() - lastStep > (inClose ? allowedToClose : allowed))
                {
                    found = inClose ? "the pedal did not answer at the end of the file"
                                    : "the pedal stopped taking the data (no progress)";
                    stalled = true;
                }
            }
        }
        guard.lock();
        // The destructor may have set finished while the lock was free; a transfer that is over
        // must not have its command ended.
        if (!found.empty() && !finished)
        {
            // Stored before the command is ended, because that releases the caller, which may ask
            // for the finding at once.
            finding = found;
            pedalGone = gone;
            guard.unlock();
            // A pedal that is still there may yet answer what it was sent.
            if (stalled)
                device.getCommandManager().abandonCurrentCommand();
            else
                device.getCommandManager().failCurrentCommand();
            return;
        }
    }
}
