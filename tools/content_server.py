#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A small content server for trying the program and for its tests.

Serves the files of --root below /download/ on 127.0.0.1 and answers the web root "/"
with a short page, and the news start pages (/en/quorvel-news/, /ja/quorvel-news/, and each model's latest-update page) with
--root's news/start_e.html and start_j.html. Tests steer it through /_control/ (not logged):
  /_control/ping                         -> "ok"
  /_control/fail?path=/download/X&code=N -> answer N (e.g. 404) for that path
  /_control/stall?path=P&seconds=S       -> wait S seconds (at most 120) before answering P
  /_control/body?path=P&text=T           -> answer 200 with T for P (e.g. an error page)
  /_control/trickle?path=P&bytes=N&seconds=S[&length=0]
                                         -> send P's body N bytes at a time, S seconds
                                            apart (a slow link, or with a long pause a
                                            stalled one); length=0 leaves out the
                                            Content-Length and ends by closing
  /_control/reset                        -> forget every rule above
  /_control/log                          -> the request log, one "METHOD PATH STATUS" a line
Taking the server down and bringing it back is stopping the process and starting it
again with the same --port. Every request is also appended to --log when given.
"""
import argparse
import os
import re
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_STALL_SECONDS = 120.0
# The site's news start pages, served from the news folder of --root.
NEWS_START_PAGES = {"/en/quorvel-news/": "start_e.html", "/ja/quorvel-news/": "start_j.html"}


class State:
    def __init__(self, root, log_path):
        self.root = os.path.realpath(root)
        self.log_path = log_path
        self.lock = threading.Lock()
        self.failures = {}
        self.stalls = {}
        self.bodies = {}
        self.trickles = {}
        self.log = []

    def record(self, line):
        with self.lock:
            self.log.append(line)
            if self.log_path:
                with open(self.log_path, "a", encoding="utf-8") as f:
                    f.write(line + "\n")


class Handler(BaseHTTPRequestHandler):
    server_version = "QuorvelContent/1"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet: the request log is ours
        pass

    @property
    def state(self):
        return self.server.state

    def send_body(self, code, body, content_type="application/octet-stream", trickle=None):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        if trickle is not None and not trickle[2]:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        try:
            if trickle is None:
                self.wfile.write(body)
                return
            piece, pause, _ = trickle
            for start in range(0, len(body), piece):
                if start > 0:
                    time.sleep(pause)
                self.wfile.write(body[start:start + piece])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)
        if path.startswith("/_control/"):
            self.control(path[len("/_control/"):], urllib.parse.parse_qs(parsed.query))
            return
        code = self.answer(path)
        self.state.record("%s %s %d" % (self.command, path, code))

    def answer(self, path):
        state = self.state
        with state.lock:
            stall = state.stalls.get(path, 0.0)
            failure = state.failures.get(path)
            body = state.bodies.get(path)
            trickle = state.trickles.get(path)
        if stall > 0:
            time.sleep(stall)
        try:
            if failure is not None:
                self.send_body(failure, b"<html><body>error %d</body></html>" % failure, "text/html")
                return failure
            if body is not None:
                self.send_body(200, body, "text/html", trickle)
                return 200
            if path == "/":
                self.send_body(200, b"<html><body>Quorvel content server</body></html>", "text/html")
                return 200
            if path in NEWS_START_PAGES:
                target = os.path.join(state.root, "news", NEWS_START_PAGES[path])
                if os.path.isfile(target):
                    with open(target, "rb") as f:
                        self.send_body(200, f.read(), "text/html; charset=utf-8")
                    return 200
            # Each model's latest-update page ("news/<model>/latest_e.html") is the start
            # page of its language.
            latest = re.fullmatch(r"/download/news/[^/]+/latest_([ej])\.html", path)
            if latest:
                target = os.path.join(state.root, "news", "start_%s.html" % latest.group(1))
                if os.path.isfile(target):
                    with open(target, "rb") as f:
                        self.send_body(200, f.read(), "text/html; charset=utf-8")
                    return 200
            if path.startswith("/download/"):
                target = os.path.realpath(os.path.join(state.root, path[len("/download/"):]))
                if target.startswith(state.root + os.sep) and os.path.isfile(target):
                    with open(target, "rb") as f:
                        data = f.read()
                    self.send_body(200, data, trickle=trickle)
                    return 200
            self.send_body(404, b"not found", "text/plain")
            return 404
        except (BrokenPipeError, ConnectionResetError):
            return 0

    def control(self, action, query):
        state = self.state
        path = query.get("path", [""])[0]
        with state.lock:
            if action == "ping":
                reply = b"ok"
            elif action == "fail" and path:
                state.failures[path] = int(query.get("code", ["404"])[0])
                reply = b"ok"
            elif action == "stall" and path:
                seconds = float(query.get("seconds", ["5"])[0])
                state.stalls[path] = max(0.0, min(seconds, MAX_STALL_SECONDS))
                reply = b"ok"
            elif action == "body" and path:
                state.bodies[path] = query.get("text", [""])[0].encode("utf-8")
                reply = b"ok"
            elif action == "trickle" and path:
                piece = max(1, int(query.get("bytes", ["1024"])[0]))
                pause = max(0.0, min(float(query.get("seconds", ["0.1"])[0]), MAX_STALL_SECONDS))
                announced = query.get("length", ["1"])[0] != "0"
                state.trickles[path] = (piece, pause, announced)
                reply = b"ok"
            elif action == "reset":
                state.failures.clear()
                state.stalls.clear()
                state.bodies.clear()
                state.trickles.clear()
                reply = b"ok"
            elif action == "log":
                reply = "".join(line + "\n" for line in state.log).encode("utf-8")
            else:
                self.send_body(400, b"unknown control", "text/plain")
                return
        self.send_body(200, reply, "text/plain")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=8765, help="0 picks a free port")
    parser.add_argument("--root", required=True, help="folder served below /download/")
    parser.add_argument("--log", default="", help="file the request log is appended to")
    parser.add_argument("--port-file", default="", help="file the chosen port is written to once listening")
    args = parser.parse_args()

    ThreadingHTTPServer.allow_reuse_address = True
    ThreadingHTTPServer.daemon_threads = True
    httpd = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    httpd.state = State(args.root, args.log)
    port = httpd.server_address[1]
    if args.port_file:
        temporary = args.port_file + ".tmp"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write("%d\n" % port)
        os.replace(temporary, args.port_file)

    def finish(*_):
        threading.Thread(target=httpd.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    print("serving %s on http://127.0.0.1:%d/" % (httpd.state.root, port), file=sys.stderr, flush=True)
    httpd.serve_forever()
    httpd.server_close()


if __name__ == "__main__":
    main()
