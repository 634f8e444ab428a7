#include "module/classes/sprite_surface.h"

#include <cstring>
#include <new>

#include "module/binding/host_functions.h"
#include "module/classes/sprite.h"
#include "module/collision/collision_manager.h"
#include "module/engine/compose.h"
#include "module/engine/records.h"
#include "module/engine/sprite_list.h"
#include "module/engine/tiles.h"
#include "module/gdi/bitmap_factory.h"
#include "module/input/keyboard.h"

namespace {

// Erases a function's type so that the tables can hold its address. The compiler then no longer
// checks the signature, so a function changed here must still match the arguments the host passes.
template <typename Fn>
void* Code(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// These values stand where other property entries hold a field offset and reach GetBounds and
// SetBounds as their second argument, so one pair of functions serves four properties.
enum BoundsPart { BoundsLeft = 0, BoundsTop = 1, BoundsWidth = 2, BoundsHeight = 3 };

const char kFillRect[] = "FillRect( x as integer, y as integer, w as integer, h as integer)";

// Keeps the control's record alive while script code that may free the
// control runs inside a method, an accessor or a callback.
struct InstanceHold {
  explicit InstanceHold(HostObject instance) : Instance(instance) { QORALockObject(Instance); }
  ~InstanceHold() { QORAUnlockObject(Instance); }
  // A copy would unlock a second time for a single lock, so copying is ruled out.
  InstanceHold(const InstanceHold&) = delete;
  InstanceHold& operator=(const InstanceHold&) = delete;
  HostObject Instance;
};

// Handlers may close the surface; what close released is not touched again.
void RunFrameStep(SpriteSurfaceData& surface) {
  BeginFrame(surface);
  // The manager exists only if a Collision handler was found at open. The handler is looked up
  // again for each frame, and Detect returns at once when it is null.
  if (surface.Collisions) surface.Collisions->Detect(FindHandler(surface, EventCollision));
  if (surface.ViewBitmap && surface.TileBuffer) ComposeFrame(surface);
}

int32_t GetBounds(HostObject instance, int32_t part) {
  HostRect rect = {};
  GetControlBounds(instance, &rect);
  switch (part) {
    case BoundsLeft:
      return rect.left;
    case BoundsTop:
      return rect.top;
    case BoundsWidth:
      return rect.right - rect.left;
    case BoundsHeight:
      return rect.bottom - rect.top;
  }
  return 0;
}

void SetBounds(HostObject instance, int32_t part, int32_t value) {
  // A width or height below 1 is ignored and the old size stays; left and top may be zero or
  // negative.
  if ((part == BoundsWidth || part == BoundsHeight) && value < 1) return;
  ctlPosSetter(instance, part, value);
}

void SetDepth(HostObject instance, int32_t, int32_t value) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  // Rounds up to the next of 0, 8, 16 and 32, so 12 becomes 16, 24 becomes 32, and anything above
  // 32 is cut to 32. Setting 12 when the depth is already 16 therefore rebuilds nothing.
  const int32_t depth = value <= 0 ? 0 : value <= 8 ? 8 : value <= 16 ? 16 : 32;
  if (depth == surface.Depth) return;
  surface.Depth = depth;
  if (QORAinRuntime() && surface.TileBuffer) {
    InstanceHold hold(instance);
    RebuildBuffers(surface);
  }
}

void SetBackdrop(HostObject instance, int32_t, HostObject picture) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  // Close has already dropped its reference to the backdrop, so one taken now would have no close
  // to release it.
  if (surface.Closed) return;
  // Referenced before the old one is dropped: assigning the same picture
  // again must not free it in between.
  QORALockObject(picture);
  if (surface.Backdrop) QORAUnlockObject(surface.Backdrop);
  delete surface.BackdropBitmap;
  surface.BackdropBitmap = nullptr;
  surface.Backdrop = picture;
  if (QORAinRuntime() && surface.TileBuffer) {
    InstanceHold hold(instance);
    RebuildBuffers(surface);
  }
}

void Run(HostObject instance) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  InstanceHold hold(instance);
  // A PaintTile handler of the size check may close the control, and a
  // loop started after the close would have nothing left to end it.
  if (surface.Closed) return;
  CheckSize(surface);
  if (surface.Running || surface.Closed) return;
  surface.Running = 1;
  // 32-bit product as the host computes it, wrapping for huge speeds.
  const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(surface.FrameSpeed) * 100000u);
  const DWORD period = static_cast<DWORD>(product / 6000);
  // The tick count wraps every 49.7 days: a deadline is due when the clock
  // has reached it by signed difference. The first pass always runs a frame.
  DWORD deadline = 0;
  bool first = true;
  MSG message;
  do {
    const DWORD now = GetTickCount();
    if (first || static_cast<int32_t>(now - deadline) >= 0) {
      first = false;
      deadline = now + period;
      RunFrameStep(surface);
    }
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (surface.ClickToStop && (GetAsyncKeyState(VK_LBUTTON) & 0x8000)) surface.Running = 0;
  } while (surface.Running);
}

void Stop(HostObject instance) { SurfaceDataOf(instance)->Running = 0; }

HostObject NewSprite(HostObject instance, HostObject image, int32_t x, int32_t y) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  if (surface.Closed) return nullptr;
  HostObject created = PluginNewInstance("Sprite");
  if (!created) return nullptr;
  SpriteData& sprite = *SpriteDataOf(created);
  sprite.X = x;
  sprite.Y = y;
  // The new sprite goes one above the last in the list: after a last priority of 4 it gets 5. The
  // sum is unsigned so that the largest value wraps instead of overflowing. It is set before
  // AttachSprite, which then sees the final priority.
  if (surface.Sprites.Count) {
    const int32_t top = SpriteAt(surface, surface.Sprites.Count - 1)->Priority;
    sprite.Priority = static_cast<int32_t>(static_cast<uint32_t>(top) + 1u);
  }
  AttachSprite(surface, sprite);
  SetImage(sprite, image);
  return created;
}

void Attach(HostObject instance, HostObject sprite) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  if (sprite && !surface.Closed) AttachSprite(surface, *SpriteDataOf(sprite));
}

uint8_t KeyTest(HostObject instance, int32_t keyCode) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  // Outside a run the keys are polled on demand; during one the stored state is read as it stands.
  if (!surface.Running) PollKeyboard(surface.KeyState);
  return IsKeySet(surface.KeyState, keyCode);
}

void Scroll(HostObject instance, int32_t dx, int32_t dy) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  if ((dx == 0 && dy == 0) || surface.Closed) return;
  InstanceHold hold(instance);
  ScrollView(surface, dx, dy);
  // During a run the next frame step composes the scrolled view, so composing here would only
  // repeat work.
  if (!surface.Running && surface.ViewBitmap && surface.TileBuffer) ComposeFrame(surface);
}

void Update(HostObject instance) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  if (surface.Closed) return;
  InstanceHold hold(instance);
  CheckSize(surface);
  RunFrameStep(surface);
}

void PaintTile(HostObject instance, int32_t column, int32_t row) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  InstanceHold hold(instance);
  // Before the first build there is nothing to paint: the build paints
  // every tile.
  if (surface.TileBuffer) RepaintTile(surface, column, row);
}

}  // namespace

// DIRECT_ACCESSOR entries name a field by its offset; the others call a function because a change
// needs checks, reference counting or a rebuild. ClickToClose and ClickToStop share one field, so
// setting either changes both.
PropertyEntry gSurfaceProperties[11] = {
    {"Behavior",
     "FrameSpeed",
     "Integer",
     0,
     DIRECT_ACCESSOR,
     DIRECT_ACCESSOR,
     offsetof(SpriteSurfaceData, FrameSpeed),
     {}},
    {"Behavior",
     "ClickToStop",
     "Boolean",
     0,
     DIRECT_ACCESSOR,
     DIRECT_ACCESSOR,
     offsetof(SpriteSurfaceData, ClickToStop),
     {}},
    {"Behavior",
     "ClickToClose",
     "Boolean",
     2,
     DIRECT_ACCESSOR,
     DIRECT_ACCESSOR,
     offsetof(SpriteSurfaceData, ClickToStop),
     {}},
    {"Appearance",
     "Backdrop",
     "Picture",
     0,
     DIRECT_ACCESSOR,
     Code(&SetBackdrop),
     offsetof(SpriteSurfaceData, Backdrop),
     {}},
    {"Appearance",
     "Depth",
     "Integer",
     0,
     DIRECT_ACCESSOR,
     Code(&SetDepth),
     offsetof(SpriteSurfaceData, Depth),
     {}},
    {"Appearance",
     "SurfaceWidth",
     "Integer",
     0,
     Code(&GetBounds),
     Code(&SetBounds),
     BoundsWidth,
     {}},
    {"Appearance",
     "SurfaceHeight",
     "Integer",
     0,
     Code(&GetBounds),
     Code(&SetBounds),
     BoundsHeight,
     {}},
    {"Appearance", "SurfaceLeft", "Integer", 0, Code(&GetBounds), Code(&SetBounds), BoundsLeft, {}},
    {"Appearance", "SurfaceTop", "Integer", 0, Code(&GetBounds), Code(&SetBounds), BoundsTop, {}},
    {nullptr,
     "ScrollY",
     "Integer",
     2,
     DIRECT_ACCESSOR,
     DIRECT_ACCESSOR,
     offsetof(SpriteSurfaceData, ScrollY),
     {}},
    {nullptr,
     "ScrollX",
     "Integer",
     2,
     DIRECT_ACCESSOR,
     DIRECT_ACCESSOR,
     offsetof(SpriteSurfaceData, ScrollX),
     {}},
};

// Script Close and Stop are the same function: it only clears Running, and the loop ends after its
// current pass. Resources are released by SurfaceClose, not here.
MethodEntry gSurfaceMethods[9] = {
    {Code(&Run), nullptr, "Run", 0},
    {Code(&Stop), nullptr, "Close", 0},
    {Code(&Stop), nullptr, "Stop", 0},
    {Code(&NewSprite), nullptr, "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite",
     0},
    {Code(&Attach), nullptr, "Attach(s as Sprite)", 0},
    {Code(&KeyTest), nullptr, "KeyTest(KeyCode as Integer) as Boolean", 0},
    {Code(&Scroll), nullptr, "Scroll(dx as Integer, dy as Integer)", 0},
    {Code(&Update), nullptr, "Update", 0},
    {Code(&PaintTile), nullptr, "PaintTile(XPos as Integer, YPos as Integer)", 0},
};

// For Collision, s1 is the sprite from the higher slot of the manager's list and s2 the one from
// the lower, because Detect walks the slots downwards.
EventEntry gSurfaceEvents[3] = {
    {"PaintTile(g As Graphics, xpos As Integer, ypos as Integer)", 0},
    {"NextFrame()", 0},
    {"Collision(s1 as Sprite, s2 as Sprite)", 0},
};

// The position in the table selects the callback, so the null entries must stay to keep open at 9
// and close at 10.
ControlBehaviourTable gSurfaceBehaviour = {{
    Code(&SurfaceInitialise),  // 0
    nullptr,
    Code(&SurfaceRedraw),  // 2
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    Code(&SurfaceOpen),   // 9
    Code(&SurfaceClose),  // 10
}};

void SurfaceInitialise(HostObject instance) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  // The host hands the block over uncleared; every field not set here
  // starts at zero.
  std::memset(&surface, 0, sizeof surface);
  surface.Sprites.Increment = 64;
  surface.PictureCache.Increment = 16;
  surface.Depth = 8;
  surface.ControlInstance = instance;
  surface.Reserved57 = 1;
  surface.TileOriginX = 64;
  surface.TileOriginY = 64;
  surface.ComposeInView = 1;
  // A left mouse press ends a run unless the script turns this off.
  surface.ClickToStop = 1;
}

void SurfaceRedraw(HostObject instance, HostObject graphics) {
  if (QORAinRuntime()) {
    SpriteSurfaceData& surface = *SurfaceDataOf(instance);
    // Until it is opened again a closed control builds nothing: no close
    // would follow to release it.
    if (surface.Closed) return;
    InstanceHold hold(instance);
    if (!surface.Target) surface.Target = BitmapFactory::NewScreenTarget(instance);
    FullRedraw(surface);
    return;
  }
  HostRect rect = {};
  GetControlBounds(instance, &rect);
  QORASetPropValueInt(graphics, "ForeColor", 0);
  auto fill = reinterpret_cast<FillRectMethod>(QORALoadObjectMethod(graphics, kFillRect));
  if (fill) {
    // The rectangle starts at 0, 0 with only its size taken from the bounds, narrowed to the 16
    // bits FillRect takes.
    fill(graphics, 0, 0, static_cast<int16_t>(rect.right - rect.left),
         static_cast<int16_t>(rect.bottom - rect.top));
  }
}

void SurfaceOpen(HostObject instance) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  // A host that shows the form again opens the closed control again.
  surface.Closed = 0;
  if (!QORAinRuntime()) return;
  // A second open must not orphan what the first one made.
  if (!surface.Factory) surface.Factory = new (std::nothrow) BitmapFactory;
  if (FindHandler(surface, EventCollision) && !surface.Collisions) {
    surface.Collisions = new (std::nothrow) CollisionManager(&surface);
    // Sprites attached and grouped before the open are members like those
    // that come later, in the order of the list.
    if (surface.Collisions) {
      for (uint32_t i = 0; i < surface.Sprites.Count; ++i) {
        surface.Collisions->AddSprite(SpriteAt(surface, i));
      }
    }
  }
}

void SurfaceClose(HostObject instance) {
  SpriteSurfaceData& surface = *SurfaceDataOf(instance);
  // A run on the stack ends at the end of its pass.
  surface.Running = 0;
  surface.Closed = 1;
  // The view goes first: a sprite detached from a view erases itself and
  // marks the sprites under it, each against all the others, which a view
  // about to go needs no more.
  ReleaseBuffers(surface);
  while (surface.Sprites.Count) {
    SpriteClose(SpriteAt(surface, surface.Sprites.Count - 1)->SpriteInstance);
  }
  delete surface.Factory;
  surface.Factory = nullptr;
  delete surface.Collisions;
  surface.Collisions = nullptr;
  if (surface.Backdrop) {
    QORAUnlockObject(surface.Backdrop);
    surface.Backdrop = nullptr;
  }
  for (uint32_t i = surface.PictureCache.Count; i-- > 0;) {
    auto* entry = static_cast<PictureCacheEntry*>(surface.PictureCache.Items[i]);
    delete entry->SharedBitmap;
    QORAUnlockObject(entry->CachedPicture);
    delete entry;
  }
  FreeStorage(surface.PictureCache);
  FreeStorage(surface.Sprites);
}
