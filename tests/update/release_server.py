#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the update tests.

Usage: release_server.py ROOT [CERT KEY]. With a certificate and its key it
speaks HTTPS. Prints the port it listens on, then serves (a query is ignored):
  /files/NAME            ROOT/NAME with a Content-Length
  /nolength/NAME         ROOT/NAME without one, ending the body by closing
  /cut/NAME              declares ROOT/NAME's length, sends half and closes
  /stall/NAME            sends half of ROOT/NAME, then nothing for a minute, then
                         logs "stall over NAME"
  /slow/NAME             sends ROOT/NAME in 64 KiB pieces, 50 ms apart
  /sigstall/NAME         as /files/NAME, but a NAME ending in .minisig as /stall/NAME
  /huge/NAME             declares a length of 300 MiB, sends ROOT/NAME and closes
  /redirect/PATH         302 to /PATH
  /location/SCHEME/PORT/PATH  302 to SCHEME://127.0.0.1:PORT/PATH
  /status/CODE/...       that status with a reason phrase and a short body
Every request line and its headers are appended to ROOT/requests.log.
"""
import http.server
import os
import ssl
import sys
import time
import urllib.parse

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _file(self, name):
        with open(os.path.join(ROOT, name), "rb") as f:
            return f.read()

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n" + str(self.headers).replace("\n\n", "\n") + "--\n")
        parts = urllib.parse.urlsplit(self.path).path.lstrip("/").split("/", 1)
        kind, rest = parts[0], parts[1] if len(parts) > 1 else ""
        try:
            if kind == "redirect":
                self.send_response(302)
                self.send_header("Location", "/" + rest)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if kind == "location":
                scheme, port, path = rest.split("/", 2)
                self.send_response(302)
                self.send_header("Location", f"{scheme}://127.0.0.1:{port}/{path}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if kind == "status":
                code = int(rest.split("/")[0])
                body = b"nothing here"
                self.send_response(code)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            body = self._file(rest)
        except (OSError, ValueError):
            self.send_error(404)
            return
        if kind == "sigstall":
            kind = "stall" if rest.endswith(".minisig") else "files"
        if kind == "files":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif kind == "nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
        elif kind == "cut":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            # The stall itself: a client that gives up in time is gone long before this ends.
            time.sleep(60)
            with open(os.path.join(ROOT, "requests.log"), "a") as log:
                log.write(f"stall over {rest}\n")
        elif kind == "huge":
            self.send_response(200)
            self.send_header("Content-Length", str(300 << 20))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
        elif kind == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for i in range(0, len(body), 65536):
                self.wfile.write(body[i : i + 65536])
                self.wfile.flush()
                # The pace of a slow link, so that a client can stop mid-way.
                time.sleep(0.05)
        else:
            self.send_error(404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
