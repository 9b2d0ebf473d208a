// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

/** The interpreter that runs the test tools: the system's own where there is one, as a
    version manager's shim in front of it can take seconds to start on a loaded machine. */
const char* pythonInterpreter();

/** The content server (tools/content_server.py) as a child process on 127.0.0.1.

    The first start picks a free port; later starts reuse it, so a server that was
    stopped comes back at the same addresses. Each start waits until the server answers;
    the destructor stops it. */
class ContentServer
{
public:
    /** Serves the files of rootFolder below /download/. Not started yet. */
    explicit ContentServer(std::string rootFolder);
    ~ContentServer();

    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    /** Starts the server (again); false when it ended, or did not answer within the
        harness's hang guard. */
    bool start();

    /** Stops the server and waits for the process to end. */
    void stop();

    bool isRunning() const { return pid > 0; }
    int getPort() const { return port; }

    /** http://127.0.0.1:PORT/ and http://127.0.0.1:PORT/download/. */
    std::string webRoot() const;
    std::string downloadBase() const;

    /** Sends a control request such as "fail?path=/download/AppVersion.lst&code=404";
        true when the server accepted it. */
    bool control(const std::string& request);

    /** The requests served since this start, "METHOD PATH STATUS" each. */
    std::vector<std::string> requestLog();

    /** The paths of the GET requests in the log, in order. */
    std::vector<std::string> requestedPaths();

private:
    /** One plain HTTP/1.0 GET on the loopback address; empty on failure. */
    std::string get(const std::string& path, int* statusCode = nullptr) const;

    std::string root;
    std::string portFile;
    int port = 0;
    int pid = 0;
};
