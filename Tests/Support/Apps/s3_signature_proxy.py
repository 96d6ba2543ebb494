#!/usr/bin/env python3
"""A loopback proxy in front of an S3-compatible test server that lets through only requests
whose presigned Signature Version 4 botocore computes the same, and that have not expired.

  s3_signature_proxy.py PORT_FILE UPSTREAM_PORT ACCESS_KEY_ID SECRET_ACCESS_KEY [--redirect]

Listens on 127.0.0.1 on a free port, written to PORT_FILE once it accepts connections. A request
without a valid signature gets 403 and never reaches the server. With --redirect every request is
answered with 307 to another address instead, for clients that must not follow redirections.
Bodies are streamed both ways in 1 MiB pieces, so a file of gigabytes costs no memory here.
Exits 77 when botocore cannot be imported (Debian: python3-botocore).
"""
import datetime
import http.client
import http.server
import os
import socketserver
import sys
import types
import urllib.parse

try:
    import botocore.auth
    import botocore.credentials
    from botocore.awsrequest import AWSRequest
except ImportError:
    sys.exit(77)

port_file, upstream_port, key_id, secret = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
redirect = "--redirect" in sys.argv[5:]
frozen = [datetime.datetime(2000, 1, 1)]


class FrozenDateTime(datetime.datetime):
    @classmethod
    def utcnow(cls):
        return frozen[0]


botocore.auth.datetime = types.SimpleNamespace(
    datetime=FrozenDateTime, timedelta=datetime.timedelta, timezone=datetime.timezone)
if hasattr(botocore.auth, "get_current_datetime"):
    botocore.auth.get_current_datetime = lambda *args, **kwargs: frozen[0]

PIECE = 1 << 20


def expected_signature(method, host, path, query):
    """The signature botocore gives the same request at the time it names."""
    params = dict(query)
    amz_date = params["X-Amz-Date"]
    frozen[0] = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ")
    scope = params["X-Amz-Credential"].split("/")
    region = scope[2]
    expires = int(params["X-Amz-Expires"])
    # botocore adds the authentication parameters itself, from the time, scope and expiry above.
    auth = ("X-Amz-Algorithm", "X-Amz-Credential", "X-Amz-Date", "X-Amz-Expires", "X-Amz-SignedHeaders",
            "X-Amz-Signature")
    unsigned = [(k, v) for k, v in query if k not in auth]
    url = "http://" + host + path + ("?" + urllib.parse.urlencode(unsigned, quote_via=urllib.parse.quote) if unsigned else "")
    request = AWSRequest(method=method, url=url, headers={})
    credentials = botocore.credentials.Credentials(key_id, secret)
    botocore.auth.S3SigV4QueryAuth(credentials, "s3", region, expires=expires).add_auth(request)
    signed = urllib.parse.parse_qs(urllib.parse.urlsplit(request.url).query)
    return signed["X-Amz-Signature"][0], frozen[0], expires


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def refuse(self, status, reason):
        self.discard_body()
        body = reason.encode()
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def discard_body(self):
        left = int(self.headers.get("Content-Length") or 0)
        while left > 0:
            got = self.rfile.read(min(PIECE, left))
            if not got:
                break
            left -= len(got)

    def handle_any(self):
        if redirect:
            self.discard_body()
            self.send_response(307)
            self.send_header("Location", "http://127.0.0.1:9/elsewhere")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        split = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        given = dict(query).get("X-Amz-Signature")
        if not given or dict(query).get("X-Amz-Credential", "").split("/")[0] != key_id:
            return self.refuse(403, "SignatureMissingOrWrongKey")
        try:
            expected, signed_at, expires = expected_signature(
                self.command, self.headers.get("Host", ""), split.path, query)
        except (KeyError, ValueError, IndexError):
            return self.refuse(403, "MalformedSignature")
        if expected != given:
            return self.refuse(403, "SignatureDoesNotMatch")
        if datetime.datetime.utcnow() > signed_at + datetime.timedelta(seconds=expires):
            return self.refuse(403, "RequestExpired")
        self.forward()

    def forward(self):
        upstream = http.client.HTTPConnection("127.0.0.1", upstream_port, timeout=120)
        length = int(self.headers.get("Content-Length") or 0)
        upstream.putrequest(self.command, self.path, skip_host=True, skip_accept_encoding=True)
        for name, value in self.headers.items():
            if name.lower() not in ("connection", "expect", "transfer-encoding"):
                upstream.putheader(name, value)
        upstream.endheaders()
        left = length
        while left > 0:
            got = self.rfile.read(min(PIECE, left))
            if not got:
                break
            upstream.send(got)
            left -= len(got)
        answer = upstream.getresponse()
        self.send_response(answer.status)
        for name, value in answer.getheaders():
            if name.lower() not in ("connection", "transfer-encoding", "keep-alive"):
                self.send_header(name, value)
        chunked = answer.getheader("Content-Length") is None
        if chunked:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        while True:
            got = answer.read(PIECE)
            if not got:
                break
            self.wfile.write(got)
        upstream.close()

    do_GET = do_PUT = do_DELETE = do_HEAD = do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
