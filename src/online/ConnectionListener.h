// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/ServerStatus.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

/** Told by the ServerConnection about its status and about each list it has read.

    Every notification arrives synchronously on the thread that made the change (the
    monitor or a list loader), never on the message thread; a listener that needs the
    message thread hands the work over itself, asynchronously: ServerConnection::stop on
    the message thread waits for running notifications, so one that waited for the
    message thread would never end. Every body defaults to nothing.
*/
class ConnectionListener
{
public:
    virtual ~ConnectionListener() = default;

    /** The status changed, or this listener was just added (then: the current status). */
    virtual void serverStatusChanged(ServerStatus status) { (void)status; }

    /** The application-version list was read from the server and is not empty. */
    virtual void appVersionsReceived() {}

    /** The firmware-version list was read from the server and is not empty. */
    virtual void firmwareVersionsReceived() {}

    /** The effect-module list was read and every listed module has finished loading. */
    virtual void effectListReceived() {}

    /** The news navigation tree was built. */
    virtual void newsTreeReceived(juce::ValueTree tree) { (void)tree; }

    /** A listener that knows the user-interface language writes it into the text; the
        others leave it as it is. */
    virtual void getLanguage(std::string& language) { (void)language; }
};
