#pragma once
// Byte counts as a file manager writes them: decimal units (1 kB = 1000 bytes), so "2.4 MB"
// matches what the file's properties show.
//
//   ByteCountFormat::file(3'145'728)   // "3.1 MB"

#include <cstdint>
#include <string>

namespace capture::ByteCountFormat {

// "0바이트" … "999바이트", then "1 KB" … "999 KB" (whole), "1.0 MB" … (one decimal), "1.00 GB" …
// (two decimals), "1.00 TB" and up; a negative count reads as 0.
std::string file(int64_t bytes);

}  // namespace capture::ByteCountFormat
