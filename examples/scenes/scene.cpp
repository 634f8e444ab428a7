/*
 * Builds a window with one sprite surface, supplies pictures for it and runs a frame-counted
 * scene. All state lives in the caller's Scene: MakeWindow must come first, since OnFrame, Open
 * and Play use the handles it stores. Play runs the surface, whose handler advances the frame
 * count until it stops the run, and EndScene then releases what was gathered.
 */
#include "examples/scenes/scene.h"

#include "platform/win32_api.h"

namespace scenes {

namespace {
constexpr int kBorder = 16;
}

void MakeWindow(Scene& scene, int viewWidth, int viewHeight) {
  scene.viewLeft = scene.viewTop = kBorder;
  scene.viewWidth = viewWidth;
  scene.viewHeight = viewHeight;
  scene.window = host::NewWindow(viewWidth + 2 * kBorder, viewHeight + 2 * kBorder);
  scene.surface =
      host::AddControl(scene.window, "SpriteSurface", kBorder, kBorder, viewWidth, viewHeight);
  host::Set(scene.surface, "Depth", 32);
  host::Set(scene.surface, "ClickToStop", host::Value::Bool(false));
}

// Takes over the caller's one reference without locking again, so an object kept twice would be
// unlocked twice.
HostObject Keep(Scene& scene, HostObject object) {
  scene.held.push_back(object);
  return object;
}

HostObject Box(Scene& scene, int width, int height, uint32_t rgb) {
  HostObject picture = Keep(scene, host::NewPicture(width, height));
  host::FillPicture(picture, 0, 0, width, height, rgb);
  return picture;
}

HostObject Ball(Scene& scene, int size, uint32_t fill, uint32_t rim) {
  HostObject picture = Keep(scene, host::NewPicture(size, size));
  const int inner = (size - 4) * (size - 4);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Distances are doubled to stay in integers. With size 10 and y 5, x 0 gives 82 (rim, above
      // 36) and x 2 gives 26 (fill).
      int d = (2 * x + 1 - size) * (2 * x + 1 - size) + (2 * y + 1 - size) * (2 * y + 1 - size);
      if (d <= size * size) host::SetPicturePixel(picture, x, y, d > inner ? rim : fill);
    }
  return picture;
}

void OnFrame(Scene& scene, std::function<void(int frame)> step) {
  // The handler holds the scene by reference, so the scene must outlive it.
  host::OnNextFrame(scene.surface, [&scene, step] {
    if (scene.frameStart) scene.frameStart(scene.frame);
    step(scene.frame);
    if (++scene.frame >= scene.frames) host::Call(scene.surface, "Stop");
  });
}

void Open(Scene& scene) { host::OpenWindow(scene.window); }

void Play(Scene& scene) { host::Call(scene.surface, "Run"); }

void EndScene(Scene& scene) {
  host::CloseWindow(scene.window);
  for (HostObject object : scene.held) host::Unlock(object);
  scene.held.clear();
  // The surface needs no unlock of its own, because AddControl gave the caller no reference.
  host::Unlock(scene.window);
  scene.window = scene.surface = nullptr;
  HoldKeys({});
}

void HoldKeys(const std::vector<int>& keys) {
  struct KeyRow {
    int hostCode, virtualKey;
  };
  static const KeyRow kRows[] = {{123, 0x25}, {126, 0x26}, {124, 0x27}, {125, 0x28}, {49, 0x20}};
  // Starting from zeros releases every key not listed.
  BYTE state[256] = {};
  for (int key : keys)
    for (const KeyRow& row : kRows)
      if (row.hostCode == key) state[row.virtualKey] = 0x80;
  SetKeyboardState(state);
}

}  // namespace scenes
