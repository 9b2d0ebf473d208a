// SPDX-License-Identifier: GPL-3.0-or-later
// Download addresses come from the server's lists; the check that keeps plain-http
// downloads below the configured folders reads them as they come.
#include "online/ServerConnection.h"
#include "online/ServerNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = []
    {
        ServerConnection::getInstance().setServerAddresses("http://127.0.0.1:8765/site/",
                                                           "http://127.0.0.1:8765/download/");
        return true;
    }();
    (void)configured;
    const std::string address(reinterpret_cast<const char*>(data), size);
    const auto& connection = ServerConnection::getInstance();
    isAllowedDownloadUrl(connection, address);
    // Whatever follows a base, a climb out of it never passes.
    if (isAllowedDownloadUrl(connection, "http://127.0.0.1:8765/download/" + address + "/../../../../x") &&
        address.find_first_of("/\\%?#") == std::string::npos)
        std::abort();
    return 0;
}
