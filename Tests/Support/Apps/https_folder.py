"""Serves one folder over HTTPS on a free loopback port, for the update tests.

Usage: https_folder.py FOLDER CERT KEY PORTFILE
The port is written to PORTFILE once the server listens. Every request is logged to stderr.
"""
import functools
import http.server
import ssl
import sys

folder, cert, key, port_file = sys.argv[1:5]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
