#!/usr/bin/env python3
"""Serves a folder on a free port of 127.0.0.1, as python3 -m http.server
would, and writes the port to a file once it listens.

usage: serve.py FOLDER PORT-FILE
"""
import functools
import http.server
import sys


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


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
