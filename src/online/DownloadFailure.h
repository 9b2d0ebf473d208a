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
        transfer,     ///< no connection, the server refused or the transfer stopped
        notAnArchive, ///< what arrived is no zip archive, or not one of the entries asked for
        damaged,      ///< an archive whose entries are not what its directory states
        tooLarge,     ///< an archive whose entries exceed what the program unpacks
        unsafe,       ///< an entry that would land outside the destination folder
        localFile     ///< an unpacked file could not be written on this computer
    };

    DownloadFailure(Kind failureKind, const std::string& text) : std::runtime_error(text), kind(failureKind)
    {
    }

    Kind getKind() const { return kind; }

private:
    Kind kind;
};
