// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceEffectParam.h"
#include "device/EffectCompatibility.h"
#include "device/EffectParameterInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace juce
{
class Image;
}

/** One effect module known to the program.

    Records live in the process-wide EffectRegistry, which alone creates and deletes
    them; everything else holds plain pointers through an EffectCollection. Fields are
    written by the list loader, download threads and device threads without a record
    lock (each record is loaded by one thread at a time); only loadState is atomic, and
    svgIconPath and iconImage are guarded by iconLock.

    Records are not copyable: a pointer to a record is its identity. */
class EffectRecord
{
public:
    /** The loadState values. */
    enum LoadState : int
    {
        notRequested = 0,
        queued = 1,
        downloading = 2,
        loaded = 3,
        failed = 4
    };

    /** The deviceState values. */
    enum DeviceState : int
    {
        onDevice = 0,        ///< installed and active on the pedal
        removedOnDevice = 1, ///< listed on the pedal but removed
        notOnDevice = 2,
        incompatible = 3
    };

    EffectRecord() = default;
    EffectRecord(const EffectRecord&) = delete;
    EffectRecord& operator=(const EffectRecord&) = delete;

    std::string fileName;   ///< as its source gives it, with or without extension
    std::string modulePath; ///< local ".kd2" path
    std::string name;       ///< display name
    std::string categoryName;
    uint32_t expectedId = 0; ///< id the server list announces; 0 = none
    uint32_t effectId = 0;   ///< top byte is the category
    uint64_t version = 0;    ///< versionToNumber of the version text
    std::string versionText; ///< the server's text, or the pedal's (at most 4 characters)
    std::array<uint8_t, 16> deviceParamHeader{};
    uint8_t deviceParamByte = 0;
    std::array<uint8_t, 3> colour{};       ///< red, green, blue
    std::shared_ptr<uint8_t[]> iconBitmap; ///< BMP image embedded in the module
    uint32_t iconBitmapSize = 0;
    std::string iconExtension; ///< "KIC" or "svg"
    std::string svgIconPath;   ///< guarded by iconLock
    std::string kicIconPath;
    std::string iconFolder;
    std::string iconUrl;
    std::shared_ptr<juce::Image> iconImage; ///< guarded by iconLock
    std::string description;                ///< UTF-8
    int32_t infoFlags = 0;
    float processLoad = 0.0f;
    int32_t useCount = 0;
    int32_t deviceState = notOnDevice;
    uint8_t favorite = 0;
    EffectCompatibility compatibility;
    bool isDeviceImpulseResponse = false;
    std::vector<DeviceEffectParam> deviceParams;
    std::vector<EffectParameterInfo> parameters;
    std::atomic<int> loadState{notRequested};

    /** Guards svgIconPath and iconImage, which the icon loader and the download
        threads share. Held only briefly; never while another lock is taken. */
    std::mutex iconLock;

    //==============================================================================
    /** The given text cut before its last "."; the record's own fileName cut the same
        way when the text is empty. */
    std::string getBaseName(std::string given = {}) const;

    /** A file name cut before its last "." (the whole text when it has none). */
    static std::string baseNameOf(const std::string& fileName);

    /** The module's file name on the pedal: base name + ".KD2". */
    std::string getModuleFileName() const;

    /** name, or the base name of fileName when name is empty; optionally without
        surrounding white space. */
    std::string getName(bool trim) const;

    //==============================================================================
    /** True when version (0 meaning any) denotes this record's version. The pedal keeps
        only 4 characters of a version text, so a number made from this record's text
        cut to 4 characters matches as well. */
    bool matchesVersion(uint64_t otherVersion) const;

    /** True when this record is newer than the module the pedal lists with the given
        version text. The comparison cuts this record's own text the way the pedal cuts
        it, so that a module is never considered older than its own installed copy. */
    bool isNewerThanDeviceVersion(const std::string& deviceVersionText) const;

    //==============================================================================
    /** Queues the module for download (state 0 -> 1) and starts one detached download
        thread; returns once the thread has started. */
    void downloadAsync();

    /** Download thread body: only the thread that moves loadState from 1 to 2 works. */
    void runDownload();

    /** What the download thread calls; installed by the server connection. Without a
        module fetcher every download ends failed. */
    struct DownloadHooks
    {
        std::function<bool(EffectRecord*)> fetchModule;
        std::function<bool(EffectRecord*)> fetchSvgIcon;
    };
    static void setDownloadHooks(DownloadHooks hooks);

    //==============================================================================
    /** The effect's icon, decoded once and then shared: the colour icon on pedals of
        generation 2 or higher, otherwise the embedded bitmap. Empty when there is none.
        deviceGeneration is the generation of the connected pedal's compatibility block. */
    std::shared_ptr<juce::Image> loadEffectIcon(int deviceGeneration);

    /** The same, with the generation from the installed provider (0 without one). */
    std::shared_ptr<juce::Image> loadEffectIcon();

    /** Installed by the device: returns the connected pedal's generation. */
    static void setDeviceGenerationProvider(std::function<int()> provider);

    /** Forgets the decoded icon so that the next call decodes it again. */
    void releaseIconImage();

    /** Sets svgIconPath under iconLock. */
    void setSvgIconPath(std::string path);

    /** Reads svgIconPath under iconLock. */
    std::string getSvgIconPath();
};
