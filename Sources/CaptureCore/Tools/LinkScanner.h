#pragma once
// Finds web addresses in free text such as recognised screen text: "http://" and "https://"
// addresses in any letter case, and host names beginning with "www." (answered with "http://" in
// front). Text glued to an address (Korean particles, closing brackets, a full stop) is left
// out: a host is ASCII letters, digits, "-" and "." with an optional port; what follows a "/",
// "?" or "#" belongs to the address up to white space or a delimiter, except that letters outside
// ASCII directly after an ASCII letter or digit end it ("/docs에서" ends before "에", "/wiki/서울"
// keeps "서울"). Such letters are percent-encoded, so every answer is a valid URL string. Mail
// addresses are never answered, not even their domain part.
//
// Thread: any (no state).
//
//   LinkScanner::scan("자세한 내용은 www.example.com/guide에서") → {"http://www.example.com/guide"}

#include <string>
#include <string_view>
#include <vector>

namespace capture {

struct LinkScanner {
    // The addresses in the order of the text; the same address may come more than once.
    static std::vector<std::string> scan(std::string_view text);
};

}  // namespace capture
