// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ContentServer.h"
#include "support/PumpUntil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs a Python server as a child process and talks to it over loopback HTTP. A start spawns the
// child, learns its port from a file the child writes, and polls until a ping is answered. The
// port then stays in the object, so a later start asks for the same one, while the process id goes
// back to 0 once the child has been reaped. Control requests and the log go through the same
// blocking GET, which reports a failure as an empty body.
extern char** environ;

namespace
{
// Gives 0 while the file is missing, empty or holds no number, which callers take as "no port
// yet".
int readPortFile(const std::string& path)
{
    std::ifstream in(path);
    int value = 0;
    if (in >> value)
        return value;
    return 0;
}
} // namespace

const char* pythonInterpreter()
{
    // Checked once per process. The bare name has no slash, so posix_spawnp looks it up in PATH.
    static const char* const path = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return path;
}

ContentServer::ContentServer(std::string rootFolder) : root(std::move(rootFolder))
{
    // mkstemp replaces the X's in place and creates the file, which gives each server object a
    // name of its own. Only the name is needed, so the descriptor is closed.
    char pattern[] = "/tmp/quorvel-content-port-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0)
        close(fd);
    portFile = pattern;
}

ContentServer::~ContentServer()
{
    stop();
    std::remove(portFile.c_str());
}

std::string ContentServer::webRoot() const
{
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

std::string ContentServer::downloadBase() const
{
    return webRoot() + "download/";
}

bool ContentServer::start()
{
    if (pid > 0)
        return true;
    // A file left by an earlier run would pass for the new child's report, so it goes before the
    // spawn.
    std::remove(portFile.c_str());
    // This is 0 until a first start has learned a port, and that learned port afterwards.
    const std::string portText = std::to_string(port);
    std::vector<std::string> args = {pythonInterpreter(),
                                     QUORVEL_CONTENT_SERVER,
                                     "--port",
                                     portText,
                                     "--root",
                                     root,
                                     "--port-file",
                                     portFile};
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, pythonInterpreter(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    pid = child;

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(hangGuardMs);
    while (std::chrono::steady_clock::now() < giveUp)
    {
        if (port == 0)
            port = readPortFile(portFile);
        // On a restart the port is known beforehand, so the file shows that this child has come
        // up, and the ping that it answers.
        if (port != 0 && readPortFile(portFile) == port && get("/_control/ping") == "ok")
            return true;
        int state = 0;
        // WNOHANG makes this a poll. A return of the child's own id also reaps it, so pid must be
        // cleared and not signalled again.
        if (waitpid(pid, &state, WNOHANG) == pid) // it died (port taken?)
        {
            pid = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

void ContentServer::stop()
{
    // Besides skipping a stopped server, this keeps kill from getting 0 or a negative id, which
    // would signal a whole process group.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int state = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // 0 means the child still runs. Its id, or -1 on an error, ends the loop.
    while (waitpid(pid, &state, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > giveUp)
        {
            // SIGKILL cannot be caught, so the wait after it may block without a time limit.
            kill(pid, SIGKILL);
            waitpid(pid, &state, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = 0;
}

bool ContentServer::control(const std::string& request)
{
    int code = 0;
    // The call on the left finishes before code is read. Without a reply code stays 0 and the
    // result is false.
    return get("/_control/" + request, &code) == "ok" && code == 200;
}

std::vector<std::string> ContentServer::requestLog()
{
    std::vector<std::string> lines;
    std::istringstream in(get("/_control/log"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<std::string> ContentServer::requestedPaths()
{
    std::vector<std::string> paths;
    for (const auto& line : requestLog())
    {
        // Splits at white space: "GET /download/a.txt 200" gives the method "GET" and the path
        // "/download/a.txt".
        std::istringstream fields(line);
        std::string method, path;
        fields >> method >> path;
        if (method == "GET")
            paths.push_back(path);
    }
    return paths;
}

std::string ContentServer::get(const std::string& path, int* statusCode) const
{
    if (port == 0)
        return {};
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    // The 5 seconds bound each recv, not the reply as a whole.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    {
        // With HTTP/1.0 and "Connection: close" the end of the connection marks the end of the
        // reply, so no length has to be parsed.
        const std::string request =
            "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; SIGPIPE would
        // end the test program.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == (ssize_t)request.size())
        {
            char buffer[4096];
            for (ssize_t got; (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;)
                reply.append(buffer, (size_t)got);
        }
    }
    close(fd);
    const auto headerEnd = reply.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return {};
    // Reads the number after the first space: "HTTP/1.0 404 Not Found" gives 404. It is left
    // untouched when no complete header came.
    if (statusCode != nullptr)
        *statusCode = std::atoi(reply.c_str() + reply.find(' ') + 1);
    return reply.substr(headerEnd + 4);
}
