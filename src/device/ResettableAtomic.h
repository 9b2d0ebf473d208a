// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

/** An atomic that a whole value holding it can be assigned over: copying stores the
    other's value, one load and one store, as any other whole-value store of it. Readers
    see it as the std::atomic it is. */
template <typename T>
struct ResettableAtomic : std::atomic<T>
{
    ResettableAtomic() : std::atomic<T>(T{}) {}
    explicit ResettableAtomic(T value) : std::atomic<T>(value) {}
    ResettableAtomic(const ResettableAtomic& other) : std::atomic<T>(other.load()) {}
    ResettableAtomic& operator=(const ResettableAtomic& other)
    {
        this->store(other.load());
        return *this;
    }
    using std::atomic<T>::operator=;
};
