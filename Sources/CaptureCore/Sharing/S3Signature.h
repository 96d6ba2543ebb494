#pragma once
// CaptureCore/Sharing: uploads (S3 signing, storage settings) and updates (release record, check, swap).
// Presigned addresses of objects in the user's bucket, by AWS Signature Version 4 in the query
// string: path-style, the host as the only signed header, the payload unsigned (so the body of a
// PUT can be streamed from the file and never hashed). Amazon S3 and Cloudflare R2 both take it;
// the service in the scope is always "s3".
//
// A pure function of its arguments: no state, no input or output, nothing logged. The secret
// access key only keys the signing chain and never appears in the result.
//
// Thread: any.
//
//   Url put = S3Signature::presign(object, "PUT", settings.signingRegion(), keys, 3600, now);
//   // https://host/bucket/brisklet/UUID/Shot%201.png?X-Amz-Algorithm=AWS4-HMAC-SHA256
//   //   &X-Amz-Credential=KEY%2F20250102%2Fauto%2Fs3%2Faws4_request&X-Amz-Date=20250102T030405Z
//   //   &X-Amz-Expires=3600&X-Amz-SignedHeaders=host&X-Amz-Signature=…

#include <cstdint>
#include <string_view>

#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Sharing/StorageSettings.h"

namespace capture::S3Signature {

inline constexpr int64_t kMaximumExpiry = 604800;  // seven days, the most the services accept

// `object`: an https address of the object with no port, user, query or fragment; its path is
// taken decoded and written back in canonical form (every byte but A-Z a-z 0-9 - . _ ~ and "/"
// as an upper-case %XX escape of its UTF-8), "/" when it has none. `method`: exactly "GET",
// "PUT" or "DELETE". `expiresIn`: 1 to kMaximumExpiry seconds. `date`: the signing time, written
// in UTC. Throws StorageError::configuration when any of these, or an empty key ID or secret,
// rules the request out; there is no partial result.
Url presign(const Url& object, std::string_view method, std::string_view region,
            const StorageCredentials& credentials, int64_t expiresIn, Date date);

}  // namespace capture::S3Signature
