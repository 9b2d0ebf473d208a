// SPDX-License-Identifier: GPL-3.0-or-later
// A second read of the effect-module list the program read already (the cached list and
// then the server's, or the server's list again): 4 models of 100 modules each, every
// module already loaded or failed, so the read registers nothing and downloads nothing.
// Wall time per read; goal under 500 ms, as the start waits for it.
#include "BenchPedal.h"
#include "online/EffectModuleList.h"
#include "online/ServerConnection.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace
{
/** A list of models 7A000100.. with 100 modules each, half of them shared with the next model. */
juce::String benchList(const std::string& base)
{
    std::string text = "{\"kdl_url\":\"" + base + "KDLF7_2/\",\"models\":[";
    for (int m = 0; m < 4; ++m)
    {
        char id[16];
        std::snprintf(id, sizeof(id), "7A00%02X00", m + 1);
        text += std::string(m == 0 ? "" : ",") + "{\"modelId\":\"" + id + "\",\"modelName\":\"Bench" +
                std::to_string(m) + "\",\"editor\":true,\"patch\":true,\"effects\":[";
        for (int e = 0; e < 100; ++e)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "BENCH%03dT.KD2", m * 50 + e);
            text += std::string(e == 0 ? "" : ",") + "{\"fileName\":\"" + name +
                    "\",\"version\":\"1.00\",\"type\":\"0100" + std::to_string(1000 + m * 50 + e) + "\"}";
        }
        text += "]}";
    }
    return juce::String(text + "]}");
}

/** A port on 127.0.0.1 bound and never listened on: every download is refused at once. */
class RefusingPort
{
public:
    RefusingPort() : socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no port to refuse from");
        port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket); }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

private:
    int socket;
    int port = 0;
};

void BM_EffectListReadAgain(benchmark::State& state)
{
    BenchPedal::get(); // the message thread and the temporary home
    RefusingPort refusing;
    auto& connection = ServerConnection::getInstance();
    connection.setServerAddresses(refusing.base(), refusing.base() + "download/");
    EffectModuleList list(connection);
    const auto text = benchList(refusing.base() + "download/");
    list.parseKdlList(text); // the first read: every module is fetched and fails
    if (list.getModelCount() != 4)
        throw std::runtime_error("the list was not read");

    for (auto _ : state)
        list.parseKdlList(text);
    state.counters["models"] = static_cast<double>(list.getModelCount());
    connection.clearErrors();
}
BENCHMARK(BM_EffectListReadAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
} // namespace
