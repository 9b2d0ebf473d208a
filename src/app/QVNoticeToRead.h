// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** What a dialog's content is, for the code that closes dialogs when the pedal connects,
    goes or a new message comes: a content that tells the user a result or a failure
    waits for its "OK", whatever else happens meanwhile; questions, pickers and busy
    notices go with the event that made them stale.

    Dialog contents that tell results derive from it; QVDialogComponent::isNoticeToRead
    asks it. */
class QVNoticeToRead
{
public:
    virtual ~QVNoticeToRead() = default;

    /** True while the content tells a result or a failure the user has not confirmed. */
    virtual bool tellsResultToRead() const = 0;
};
