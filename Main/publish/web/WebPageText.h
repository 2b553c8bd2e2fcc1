#pragma once

// Text pieces of the web album's pages: escaped texts and attributes, captions with their line
// breaks and blanks kept, relative addresses and colours. Pages are UTF-8: bytes above 127 pass
// through unchanged. Any thread.

#include <cstdint>
#include <string>

// "&", "<", ">", '"' and "'" as character references; everything else unchanged.
std::string HtmlEscape(const std::string& text);
// A caption: escaped, each line feed "<br>", each blank "&nbsp;" (a carriage return is dropped).
std::string CaptionHtml(const std::string& text);
// A relative address from a path with "/": every byte but letters, digits, "-._~/" percent-encoded.
std::string UrlPath(const std::string& path);
// "#rrggbb" of a 0xRRGGBB colour.
std::string HtmlColour(std::uint32_t rgb);
