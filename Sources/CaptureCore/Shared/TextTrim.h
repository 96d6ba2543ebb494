#pragma once
// Unicode white space taken off both ends of a UTF-8 text, as names and typed texts are checked
// for being blank: every character of the Unicode White_Space property counts (the no-break and
// ideographic spaces among them), not only ASCII's. A byte that is no UTF-8 ends the trimming
// there, as any other character would.
//
// Thread: any.
//
//   trimmedWhiteSpace("\u3000 이름\n");  // "이름"
//   trimmedSpaces("\t이름\n");          // "이름\n": line breaks stay

#include <string>
#include <string_view>

namespace capture {

// Without white space or line breaks at either end.
std::string trimmedWhiteSpace(std::string_view text);
// Without spaces and tabs at either end; line breaks (LF, VT, FF, CR, NEL, LS, PS) stay.
std::string trimmedSpaces(std::string_view text);

}  // namespace capture
