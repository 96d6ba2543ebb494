#!/usr/bin/env python3
"""Presigns S3 object requests with botocore at frozen times, as the reference for our signer.

Reads a JSON list of cases from the file named by the first argument, each with "endpoint",
"region", "bucket", "key", "method" (GET, PUT or DELETE), "expires", "time" (Unix seconds),
"accessKeyID" and "secretAccessKey", and prints one presigned URL a line, in order. botocore
builds the object address itself (path-style below the endpoint), so the key's encoding is its
own. Exits 77 when botocore cannot be imported (Debian: python3-botocore).
"""
import datetime
import json
import sys
import types

try:
    import botocore.auth
    import botocore.session
    from botocore.config import Config
except ImportError:
    sys.exit(77)

frozen = [datetime.datetime(2000, 1, 1)]


class FrozenDateTime(datetime.datetime):
    @classmethod
    def utcnow(cls):
        return frozen[0]


# Older releases read datetime.datetime.utcnow() in botocore.auth, newer ones get_current_datetime().
botocore.auth.datetime = types.SimpleNamespace(
    datetime=FrozenDateTime, timedelta=datetime.timedelta, timezone=datetime.timezone)
if hasattr(botocore.auth, "get_current_datetime"):
    botocore.auth.get_current_datetime = lambda *args, **kwargs: frozen[0]

OPERATIONS = {"GET": "get_object", "PUT": "put_object", "DELETE": "delete_object"}

with open(sys.argv[1], encoding="utf-8") as f:
    cases = json.load(f)

session = botocore.session.Session()
for case in cases:
    frozen[0] = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=case["time"])
    client = session.create_client(
        "s3",
        region_name=case["region"],
        endpoint_url=case["endpoint"],
        aws_access_key_id=case["accessKeyID"],
        aws_secret_access_key=case["secretAccessKey"],
        config=Config(signature_version="s3v4", s3={"addressing_style": "path"}),
    )
    print(client.generate_presigned_url(
        OPERATIONS[case["method"]],
        Params={"Bucket": case["bucket"], "Key": case["key"]},
        ExpiresIn=case["expires"],
    ))
