"""Serves one folder over HTTPS on a free loopback port, for the update tests.

Usage: https_folder.py FOLDER CERT KEY PORTFILE
The port is written to PORTFILE once the server listens. Every request is logged to stderr.
A file NAME.cut beside NAME, holding a number N, makes the answer for NAME announce the whole
length but end the connection after N bytes of the body, as a connection lost mid-download does.
"""
import functools
import http.server
import os
import ssl
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        path = self.translate_path(self.path)
        cut = path + ".cut"
        if os.path.isfile(path) and os.path.isfile(cut):
            with open(cut) as f:
                keep = int(f.read().strip())
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:keep])
            self.wfile.flush()
            self.close_connection = True
            return
        super().do_GET()


folder, cert, key, port_file = sys.argv[1:5]
handler = functools.partial(Handler, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
