#pragma once
// The self-contained pages of the update window: one static "data:" page per phase, no
// script, the icon inline.
#include <string>
#include <string_view>

namespace vellumry::update {

// The phase text of a status word; an unknown word gives the starting text.
std::string update_phase_text(std::string_view word);

// Decimal character references for " & ' < >; everything else unchanged.
std::string escape_html(std::string_view text);

// The page for `version` and `word` as "data:text/html;charset=utf-8;base64,...".
// `icon_svg` is the application icon's SVG document.
std::string update_progress_page(std::string_view version, std::string_view word, std::string_view icon_svg);

// The page's HTML before it is encoded.
std::string update_progress_html(std::string_view version, std::string_view word, std::string_view icon_svg);

}  // namespace vellumry::update
