#pragma once

// Text pieces of the web album's pages: escaped texts and attributes, captions with their line
// breaks and blanks kept, relative addresses and colours. Pages are UTF-8: bytes above 127 pass
// through unchanged. Any thread.

#include <cstdint>
#include <string>

// "&", "<", ">", '"' and "'" as character references; everything else unchanged.
std::string HtmlEscape(const std::string& text);
// A caption: escaped, each line feed "<br>" (a carriage return is dropped); blanks stay blanks, for the
// line to wrap at them.
std::string CaptionHtml(const std::string& text);
// The longest caption a web album shows, in bytes: as long as a tag's name or a caption typed in the
// tag edit window.
constexpr std::size_t kMaxCaptionBytes = 255;
// The caption as the album shows it: whole up to kMaxCaptionBytes; a longer one cut after its last
// whole word that leaves room for "..." (inside a word only when its first word alone is longer),
// then "...".
std::string FitCaption(const std::string& text);
// A relative address from a path with "/": every byte but letters, digits, "-._~/" percent-encoded.
std::string UrlPath(const std::string& path);
// "#rrggbb" of a 0xRRGGBB colour.
std::string HtmlColour(std::uint32_t rgb);
// The contrast ratio of two 0xRRGGBB colours (1 to 21) by their relative luminance, as the web's
// accessibility guidelines measure it.
double ContrastRatio(std::uint32_t a, std::uint32_t b);
// Declarations that keep text of the colour readable over a backdrop of the given mean colour: empty
// when the two already contrast 4.5:1, else a plate of black or white (whichever contrasts more
// with the text) behind it, as opaque as the ratio needs over that backdrop (0.8 at the least).
std::string ReadablePlate(std::uint32_t text, std::uint32_t backdrop);
// The same plate as a colour (0xRRGGBB) and its opacity in tenths; false when none is needed.
bool ReadablePlateColour(std::uint32_t text, std::uint32_t backdrop, std::uint32_t* plateColour, int* opacityTenths);
