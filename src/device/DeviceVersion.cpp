// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/DeviceVersion.h"

// Guards the record's texts with one mutex, while the model id lives in an atomic beside them.
// Whole-record calls join the two under the lock; a Text locks for its one field only, so two Text
// reads in a row can come from different records.
DeviceVersion::Text& DeviceVersion::Text::operator=(std::string text)
{
    std::lock_guard<std::mutex> guard(owner.lock);
    owner.texts.*field = std::move(text);
    return *this;
}

std::string DeviceVersion::Text::str() const
{
    std::lock_guard<std::mutex> guard(owner.lock);
    return owner.texts.*field;
}

DeviceVersion& DeviceVersion::operator=(const DeviceVersion& other)
{
    // get() releases the other record's lock before set() takes this one, so the two are never
    // held together.
    if (this != &other)
        set(other.get());
    return *this;
}

FirmwareVersionRecord DeviceVersion::get() const
{
    std::lock_guard<std::mutex> guard(lock);
    FirmwareVersionRecord copy = texts;
    copy.modelId = modelId.load();
    return copy;
}

void DeviceVersion::set(const FirmwareVersionRecord& record)
{
    std::lock_guard<std::mutex> guard(lock);
    texts = record;
    modelId.store(record.modelId);
}

void DeviceVersion::update(const std::function<void(FirmwareVersionRecord&)>& change)
{
    std::lock_guard<std::mutex> guard(lock);
    FirmwareVersionRecord changed = texts;
    changed.modelId = modelId.load();
    // Runs with the lock held, so change must work only on its argument: this object's texts,
    // get() or set() would lock the mutex again. If it throws, nothing is stored.
    change(changed);
    texts = changed;
    modelId.store(changed.modelId);
}
