// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/ErrorReporter.h"

#include "devicelink/DebugLog.h"

#include <stdexcept>

// Collects error texts in a mutex-guarded list: reports append to it, while readers get copies, so
// no caller ever holds a reference into the shared vector.
void ErrorReporter::reportError(const std::string& text)
{
    std::lock_guard<std::mutex> guard(errorLock);
    errors.push_back(text);
}

void ErrorReporter::reportException(std::exception_ptr error)
{
    if (!error)
        return;
    try
    {
        // An exception_ptr gives no direct access to its object, so it is rethrown here to reach
        // what() in the handler below.
        std::rethrow_exception(error);
    }
    catch (const std::exception& e)
    {
        reportError(e.what());
    }
}

void ErrorReporter::clearErrors()
{
    std::lock_guard<std::mutex> guard(errorLock);
    errors.clear();
}

void ErrorReporter::getErrors(std::vector<std::string>& out) const
{
    out.clear();
    std::lock_guard<std::mutex> guard(errorLock);
    out = errors;
}

std::string ErrorReporter::getLastError() const
{
    std::lock_guard<std::mutex> guard(errorLock);
    return errors.empty() ? std::string("-") : errors.back();
}

void ErrorReporter::logErrors(const std::string& componentName) const
{
    // Logging works on a snapshot, so errorLock is already released when debugLog runs the sink,
    // and a sink may call back into this object.
    std::vector<std::string> copy;
    getErrors(copy);
    if (copy.empty())
    {
        debugLog("%s: no errors", componentName.c_str());
        return;
    }
    debugLog("%s errors:", componentName.c_str());
    for (size_t i = 0; i < copy.size(); ++i)
        debugLog("\t%d: %s", static_cast<int>(i), copy[i].c_str());
}
