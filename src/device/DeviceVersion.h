// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/FirmwareVersionRecord.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

/** The connected pedal's model id and versions, written by device threads and read by
    the pages on the message thread.

    It reads like a FirmwareVersionRecord (modelId, modelVersion, presetVersion,
    panelVersion; converts to one; takes one by assignment), but every read is a copy
    made under one lock, so a reader never sees half of a record the MIDI thread is
    replacing. The model id is an atomic of its own, for the many readers that need only
    it. */
class DeviceVersion
{
public:
    /** One text of the record; reads and writes take the record's lock. */
    class Text
    {
    public:
        Text(DeviceVersion& record, std::string FirmwareVersionRecord::*member) : owner(record), field(member)
        {
        }
        Text(const Text&) = delete;

        Text& operator=(std::string text);
        Text& operator=(const Text& other) { return *this = other.str(); }
        /** A copy of the text. */
        std::string str() const;
        operator std::string() const { return str(); }
        bool operator==(const std::string& other) const { return str() == other; }
        bool operator==(const char* other) const { return str() == other; }
        bool operator!=(const std::string& other) const { return !(*this == other); }
        friend std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.str(); }

    private:
        DeviceVersion& owner;
        std::string FirmwareVersionRecord::*field;
    };

    DeviceVersion() = default;
    DeviceVersion(const FirmwareVersionRecord& record) { set(record); } // NOLINT: reads like the record
    DeviceVersion(const DeviceVersion&) = delete;
    DeviceVersion& operator=(const DeviceVersion& other);

    /** A consistent copy of the whole record. */
    FirmwareVersionRecord get() const;
    operator FirmwareVersionRecord() const { return get(); }
    /** Replaces the whole record. */
    void set(const FirmwareVersionRecord& record);
    /** Changes some fields of the record in one step. */
    void update(const std::function<void(FirmwareVersionRecord&)>& change);

    std::atomic<uint32_t> modelId{0};
    Text modelVersion{*this, &FirmwareVersionRecord::modelVersion};
    Text presetVersion{*this, &FirmwareVersionRecord::presetVersion};
    Text panelVersion{*this, &FirmwareVersionRecord::panelVersion};

private:
    mutable std::mutex lock;
    FirmwareVersionRecord texts; ///< its modelId is not used: modelId above is the one
};
