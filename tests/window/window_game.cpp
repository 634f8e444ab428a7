// A small game for the screen test: a ship on a still, patterned surface,
// steered with the arrow keys through KeyTest. It prints where the ship is
// whenever it moves and writes the window's framebuffer to a file when D is
// pressed, so that a capture of the screen can be compared with it. A left
// click stops the run (ClickToStop) and, once the button is up, the game
// runs again; closing the window ends it.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/keys.h"
#include "host/screen.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kViewLeft = 16, kViewTop = 24, kViewWidth = 256, kViewHeight = 192;
constexpr int kStep = 2;

// A tile of stripes and squares in a few colours, so that a misplaced or
// miscoloured pixel shows.
HostObject MakeBackdrop() {
  HostObject picture = host::NewPicture(64, 64);
  host::FillPicture(picture, 0, 0, 64, 64, 0x305070);
  for (int i = 0; i < 64; i += 8) host::FillPicture(picture, i, 0, 3, 64, 0x4878A0);
  host::FillPicture(picture, 10, 10, 20, 20, 0xC0A040);
  host::FillPicture(picture, 40, 36, 12, 18, 0x80C060);
  return picture;
}

// 16 x 16, white corners transparent.
HostObject MakeShip() {
  HostObject picture = host::NewPicture(16, 16);
  host::FillPicture(picture, 2, 2, 12, 12, 0xE03030);
  host::FillPicture(picture, 6, 0, 4, 16, 0xF0F000);
  host::FillPicture(picture, 6, 6, 4, 4, 0x202020);
  return picture;
}

bool WriteFramebuffer(HostObject window, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
  std::vector<unsigned char> row(kWidth * 3);
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      uint32_t rgb = host::FramebufferPixel(window, x, y);
      row[x * 3] = rgb >> 16 & 255, row[x * 3 + 1] = rgb >> 8 & 255, row[x * 3 + 2] = rgb & 255;
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  return std::fclose(file) == 0;
}

void Say(const char* format, int a = 0, int b = 0, int c = 0, int d = 0) {
  std::printf(format, a, b, c, d);
  std::fflush(stdout);
}

bool LeftButtonDown() { return GetAsyncKeyState(VK_LBUTTON) & 0x8000; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_game FRAMEBUFFER.ppm\n");
    return 2;
  }
  const std::string dumpPath = argv[1];
  host::Reset();
  if (!host::LoadModule(host::ModulePath())) {
    std::fprintf(stderr, "window_game: cannot load %s\n", host::ModulePath().c_str());
    return 1;
  }
  HostObject window = host::NewWindow(kWidth, kHeight);
  HostObject surface =
      host::AddControl(window, "SpriteSurface", kViewLeft, kViewTop, kViewWidth, kViewHeight);
  HostObject backdrop = MakeBackdrop(), shipPicture = MakeShip();
  host::Set(surface, "Depth", 32);
  host::Set(surface, "FrameSpeed", 1);
  host::Set(surface, "ClickToStop", host::Value::Bool(true));
  host::Set(surface, "Backdrop", backdrop);
  host::OpenWindow(window);
  int x = 120, y = 88;
  HostObject ship = host::Call(surface, "NewSprite", {shipPicture, x, y}).o;

  bool dumpKeyWasDown = false;
  host::OnNextFrame(surface, [&] {
    auto held = [&](Key key) { return host::KeyTest(surface, key) ? 1 : 0; };
    int dx = held(Key::Right) - held(Key::Left), dy = held(Key::Down) - held(Key::Up);
    if (dx || dy) {
      x += kStep * dx, y += kStep * dy;
      host::Set(ship, "X", x);
      host::Set(ship, "Y", y);
      Say("player %d %d\n", x, y);
    }
    bool dumpKey = held(Key::D);
    if (dumpKey && !dumpKeyWasDown)
      Say(WriteFramebuffer(window, dumpPath) ? "dumped\n" : "dump failed\n");
    dumpKeyWasDown = dumpKey;
  });

  std::string error;
  if (!host::ShowOnScreen(window, "window_game", error)) {
    std::fprintf(stderr, "window_game: no screen: %s\n", error.c_str());
    return 1;
  }
  int left = 0, top = 0;
  if (host::ScreenPosition(window, left, top))
    Say("shown at %d %d %d %d\n", left, top, kWidth, kHeight);
  Say("player %d %d\n", x, y);

  // The window holds the surface's only reference: it is gone once closed.
  while (host::IsAlive(surface)) {
    host::Call(surface, "Run");
    if (!host::IsAlive(surface)) break;
    Say("stopped\n");
    while (LeftButtonDown()) {
      host::PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  Say("closed\n");

  host::Unlock(ship);
  host::Unlock(backdrop);
  host::Unlock(shipPicture);
  host::Unlock(window);
  int status = 0;
  for (const std::string& breach : host::LedgerErrors()) {
    std::fprintf(stderr, "window_game: host ledger: %s\n", breach.c_str());
    status = 1;
  }
  return status;
}
