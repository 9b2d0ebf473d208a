// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

/** A download or unpacking that failed, with the kind of failure beside its text, so a
    caller can tell the user what went wrong without reading the text. Callers that only
    need the text catch it as the std::runtime_error it is. */
class DownloadFailure : public std::runtime_error
{
public:
    enum class Kind
    {
        transfer, ///< no connection, the server refused or the transfer stopped
        archive,  ///< what arrived is no usable archive: unreadable, unsafe or damaged
        localFile ///< an unpacked file could not be written on this computer
    };

    DownloadFailure(Kind failureKind, const std::string& text) : std::runtime_error(text), kind(failureKind)
    {
    }

    Kind getKind() const { return kind; }

private:
    Kind kind;
};
