// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <vector>

/** A list of error texts, oldest first, shared by the objects that report failures.

    Each failing operation appends its text here before it throws or gives up, so the
    owner can dump the whole story later. Every method is safe from any thread; the
    lock is held only while the list itself is read or changed.
*/
class ErrorReporter
{
public:
    ErrorReporter() = default;
    /** Copies start with an empty list: errors belong to the object that met them. */
    ErrorReporter(const ErrorReporter&) {}
    ErrorReporter& operator=(const ErrorReporter&) { return *this; }
    virtual ~ErrorReporter() = default;

    /** Appends a text. */
    void reportError(const std::string& text);

    /** Records the what() text of a std::exception held by the pointer; an empty pointer
        adds nothing, and an exception of any other type propagates out of here. */
    void reportException(std::exception_ptr error);

    /** Empties the list. */
    void clearErrors();

    /** Replaces the contents of out with a copy of the list. */
    void getErrors(std::vector<std::string>& out) const;

    /** The newest text, or "-" when there is none. */
    std::string getLastError() const;

    /** Writes the list to debugLog under the given component name. */
    void logErrors(const std::string& componentName) const;

private:
    std::vector<std::string> errors;
    mutable std::mutex errorLock;
};
