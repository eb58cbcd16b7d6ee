/*
 * Builds the update window's page as one string that needs no other file. update_progress_page
 * wraps the HTML from update_progress_html in a data URL, and that HTML takes its sentence from
 * update_phase_text. Text put into the markup goes through escape_html, while the icon goes in as
 * base64. No state is kept, so a new phase means building a new page.
 */
#include "update/apply/progress_page.hpp"

#include "crypto/base64.hpp"

namespace vellumry::update {
namespace {

// The moving bar is 34% of the track wide, and translateX percentages refer to the bar itself. It
// therefore runs from -34% to 102% of the track, out of sight at both ends, which hides the jump
// when the loop restarts.
constexpr const char* kStyle =
    "html,body{margin:0;height:100%;background:#14161a;color:#f4f6fb;"
    "font:14px/1.5 'Segoe UI Variable Text','Segoe UI',system-ui,sans-serif;user-select:none;cursor:default;"
    "overflow:hidden}"
    "body{box-sizing:border-box;display:flex;flex-direction:column;justify-content:center;gap:14px;"
    "padding:26px 28px;border:1px solid #292d35}"
    "header{display:flex;align-items:center;gap:12px}"
    "header img{width:32px;height:32px}"
    "h1{margin:0;font:400 20px/1.2 Georgia,'Times New Roman',serif;letter-spacing:-.3px}"
    "h1 small{display:block;margin-top:3px;font:12px/1.3 'Segoe UI Variable Text','Segoe UI',system-ui,sans-serif;"
    "letter-spacing:0;color:#abb5c4}"
    "p{margin:0;color:#d5dae3;font-size:13px}"
    ".bar{position:relative;height:4px;border-radius:4px;background:#22262d;overflow:hidden}"
    ".bar::after{content:'';position:absolute;inset:0 auto 0 0;width:34%;border-radius:4px;background:#85aed1;"
    "animation:slide 1.3s ease-in-out infinite}"
    "@keyframes slide{from{transform:translateX(-100%)}to{transform:translateX(300%)}}"
    "@media (prefers-reduced-motion:reduce){.bar::after{animation:none;width:100%;opacity:.45}}";

}  // namespace

// Words are matched exactly, so "Waiting" or an empty word falls through to the last line.
std::string update_phase_text(std::string_view word) {
  if (word == "preparing") return "Keeping a recovery copy of the current version\u2026";
  if (word == "waiting") return "Waiting for Vellumry to finish saving and close\u2026";
  if (word == "installing") return "Installing the update\u2026";
  if (word == "opening") return "Opening the new version\u2026";
  if (word == "restoring") return "The new version did not start. Restoring the previous one\u2026";
  return "Getting the update ready\u2026";
}

// Each input character is looked at once, so the ampersands this adds are not escaped again:
// "a<b&c" becomes "a&#60;b&#38;c". Bytes of multi-byte UTF-8 characters take the default case and
// stay intact.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&#34;"; break;
      case '&': out += "&#38;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&#60;"; break;
      case '>': out += "&#62;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string update_progress_html(std::string_view version, std::string_view word, std::string_view icon_svg) {
  std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">";
  // The policy blocks everything but the two things the page uses: images from data URLs for the
  // icon, and the inline style element. Dropping either allowance would lose the icon or the
  // styling.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "style-src 'unsafe-inline'\">";
  page += "<title>Updating Vellumry</title><style>";
  page += kStyle;
  page += "</style></head><body role=\"status\"><header><img src=\"data:image/svg+xml;base64,";
  // Base64 output has no quotes or angle brackets, so it can stand in the attribute without
  // escaping.
  page += crypto::base64_encode(icon_svg);
  page += "\" alt=\"\"><h1>Updating Vellumry<small>Version ";
  page += escape_html(version);
  page += "</small></h1></header><div class=\"bar\" aria-hidden=\"true\"></div><p>";
  page += escape_html(update_phase_text(word));
  page += " Vellumry reopens when it\u2019s ready; your notes are kept.</p></body></html>";
  return page;
}

std::string update_progress_page(std::string_view version, std::string_view word, std::string_view icon_svg) {
  // Encoding the whole page spares escaping it for a URL, where the "#" of a colour such as
  // #14161a would otherwise start the fragment.
  return "data:text/html;charset=utf-8;base64," + crypto::base64_encode(update_progress_html(version, word, icon_svg));
}

}  // namespace vellumry::update
