#!/usr/bin/env python3
"""Serves the built page as a real web host would: the files that shrink sent
gzip-compressed to a browser that takes it, and every file with
"Cache-Control: no-cache" and a validator, so that a browser asks again each
time (the files keep their names from build to build) and gets "304 Not
Modified" while nothing changed.

    serve.py [--bind ADDRESS] [--port PORT] DIRECTORY

It prints the address it serves on once it listens (port 0: a free one)."""

import argparse
import email.utils
import functools
import gzip
import http.server
import io
import os
import sys

COMPRESSED = {".html", ".js", ".wasm", ".data", ".webmanifest", ".json"}


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }
    # The compressed files, by path, with the modification time they were made from.
    packed = {}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def unchanged_since(self, stat):
        """Whether the request's If-Modified-Since (without an If-None-Match) is still the file's time."""
        since = self.headers.get("If-Modified-Since")
        if since is None or "If-None-Match" in self.headers:
            return False
        try:
            asked = email.utils.parsedate_to_datetime(since).timestamp()
        except (TypeError, ValueError, IndexError, OverflowError):
            return False
        return int(stat.st_mtime) <= asked

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        wants_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not wants_gzip or not os.path.isfile(path) or os.path.splitext(path)[1] not in COMPRESSED:
            # Directories, what is missing and what does not shrink: as the standard server does.
            return super().send_head()
        stat = os.stat(path)
        tag = '"%x-%x-gzip"' % (stat.st_mtime_ns, stat.st_size)
        if self.headers.get("If-None-Match") == tag or self.unchanged_since(stat):
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return None
        made = self.packed.get(path)
        if made is None or made[0] != stat.st_mtime_ns:
            with open(path, "rb") as file:
                made = (stat.st_mtime_ns, gzip.compress(file.read(), 9))
            self.packed[path] = made
        body = made[1]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", self.date_time_string(int(stat.st_mtime)))
        self.end_headers()
        return io.BytesIO(body)


def main():
    parser = argparse.ArgumentParser(description="Serves the built page.")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("directory")
    args = parser.parse_args()
    handler = functools.partial(PageHandler, directory=args.directory)
    with http.server.ThreadingHTTPServer((args.bind, args.port), handler) as server:
        print("Serving on http://%s:%d/" % (args.bind, server.server_address[1]), flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
