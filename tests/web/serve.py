#!/usr/bin/env python3
"""Serves a folder on a free port of 127.0.0.1, as python3 -m http.server
would, and writes the port to a file once it listens. A .wasm file under a
folder named "broken-transfer" is announced whole but only its first half is
sent before the connection closes, as when a transfer breaks off.

usage: serve.py FOLDER PORT-FILE
"""
import functools
import http.server
import os
import sys


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if "/broken-transfer/" not in self.path or not self.path.endswith(".wasm"):
            return super().do_GET()
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            return super().do_GET()
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        self.close_connection = True


def main():
    folder, port_file = sys.argv[1:3]
    handler = functools.partial(Quiet, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        with open(port_file + ".part", "w") as f:
            f.write(str(server.server_address[1]))
        import os
        os.replace(port_file + ".part", port_file)
        server.serve_forever()


if __name__ == "__main__":
    main()
