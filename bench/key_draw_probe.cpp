// Times keys from the keyboard to the screen: presses each key through the X test extension,
// as a keyboard does (nothing waits for the program to take it), and watches a rectangle of
// the screen until the key's glyph is drawn there. For bench/typing-draw-program.mjs.
//   key_draw_probe X Y WIDTH HEIGHT KEYS GAP_MS
// Prints one line of JSON: {"ms":[...]} with each key's delay, -1 for one not drawn in 10 s.
// A key counts as drawn once more than kInk pixels of the rectangle changed: the caret's
// blink alone changes fewer.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kInk = 40;
constexpr auto kGiveUp = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

std::vector<unsigned long> capture(Display* display, int x, int y, int width, int height) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) pixels.push_back(XGetPixel(image, column, row));
  }
  XDestroyImage(image);
  return pixels;
}

int changed(const std::vector<unsigned long>& before, const std::vector<unsigned long>& now) {
  if (before.size() != now.size()) return kInk + 1;
  int count = 0;
  for (std::size_t i = 0; i < before.size(); ++i) count += before[i] != now[i] ? 1 : 0;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: key_draw_probe X Y WIDTH HEIGHT KEYS GAP_MS\n");
    return 2;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  const int width = std::atoi(argv[3]);
  const int height = std::atoi(argv[4]);
  const std::string keys = argv[5];
  const auto gap = std::chrono::milliseconds(std::atoi(argv[6]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "the X server has no test extension\n");
    return 1;
  }
  std::string out = "{\"ms\":[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const KeySym symbol = XStringToKeysym(std::string(1, keys[i]).c_str());
    const KeyCode code = XKeysymToKeycode(display, symbol);
    const auto before = capture(display, x, y, width, height);
    const auto sent = Clock::now();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    double delay = -1;
    while (Clock::now() - sent < kGiveUp) {
      if (changed(before, capture(display, x, y, width, height)) > kInk) {
        delay = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        break;
      }
    }
    char figure[32];
    std::snprintf(figure, sizeof figure, "%s%.1f", i == 0 ? "" : ",", delay);
    out += figure;
    const auto next = sent + gap;
    if (Clock::now() < next) std::this_thread::sleep_until(next);
  }
  out += "]}";
  std::puts(out.c_str());
  XCloseDisplay(display);
  return 0;
}
